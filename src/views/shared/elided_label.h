#pragma once
// A one-line label that never widens its window: the text is cut to the room
// there is ("…" at the end, or in the middle for a path), and the whole text
// is its tool tip.
#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);
    void set_full_text(const QString &text);
    QString full_text() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString full_;
    Qt::TextElideMode mode_;
};
