#pragma once
// The bus monitor's node filter: "全部" (every node, -1), "广播" (the
// broadcasts to node 0), or one node 1..247.
#include <QSpinBox>

class NodeFilterBox : public QSpinBox {
    Q_OBJECT
public:
    static constexpr int every_node = -1;
    static constexpr int broadcast = 0;

    explicit NodeFilterBox(QWidget *parent = nullptr);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;
};
