#pragma once
// A round 16 x 16 light: green when on, grey when off, hollow when its state is
// unknown (nothing is watching it). The port test view makes its lights
// clickable: a left press toggles the look and emits clicked().
#include <QLabel>

#include <optional>

class StatusLight : public QLabel {
    Q_OBJECT
public:
    explicit StatusLight(bool clickable = false, QWidget *parent = nullptr);

    // Any non-zero state is on. A state equal to the last one changes nothing.
    void setState(int state);
    // Shows that the state is not known: no fill, a dashed grey ring.
    void setUnknown();
    std::optional<bool> current_state; // none while unknown
    bool is_on() const { return current_state.value_or(false); }
    bool is_known() const { return current_state.has_value(); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool clickable_;
};
