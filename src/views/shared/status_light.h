#pragma once
// A round 16 x 16 light: green when on, grey when off, hollow when its state is
// unknown (nothing is watching it). The port test view makes its lights
// clickable: a left press toggles the look and emits clicked(); a clickable
// light also takes the focus and toggles on Space, as a check box does.
// A named light carries its name as its accessible name, and its state in
// words ("堵转: 开") as its accessible description and tooltip.
#include <QLabel>

#include <optional>

class StatusLight : public QLabel {
    Q_OBJECT
public:
    explicit StatusLight(bool clickable = false, QWidget *parent = nullptr);

    // The name the light's label shows, for assistive tools and the tooltip.
    void set_name(const QString &name);
    QString name() const { return name_; }
    // "<name>: 开", "<name>: 关" or "<name>: 未知" in the interface language.
    QString state_text() const;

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
    void keyPressEvent(QKeyEvent *event) override;

private:
    void describe_state();
    bool clickable_;
    QString name_;
};
