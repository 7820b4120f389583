#pragma once
// A round 16 x 16 light: green when on, grey when off. The port test view
// makes its lights clickable: a left press toggles the look and emits clicked().
#include <QLabel>

#include <optional>

class StatusLight : public QLabel {
    Q_OBJECT
public:
    explicit StatusLight(bool clickable = false, QWidget *parent = nullptr);

    // Any non-zero state is on. A state equal to the last one changes nothing.
    void setState(int state);
    std::optional<bool> current_state;
    bool is_on() const { return current_state.value_or(false); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool clickable_;
};
