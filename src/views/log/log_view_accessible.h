#pragma once
// What assistive tools see of the log view: a list whose items are the lines
// in sight and the newest line (a screen reader reads the lines on screen and
// follows the newest). Each line item gives its text as its name and says
// whether it is selected or out of sight. The items read the view's model
// when asked, so they never hold a stale copy of a line.
#include <QAccessibleWidget>
#include <QHash>

class LogView;

class LogViewAccessible : public QAccessibleWidget {
public:
    explicit LogViewAccessible(LogView *view);
    ~LogViewAccessible() override;

    // Installs the factory that gives every LogView this interface (once).
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;

    LogView *view() const;
    // The model rows shown as children, top to bottom.
    QList<int> exposed_rows() const;

private:
    mutable QHash<int, QAccessible::Id> lines_; // model row -> its line item
};
