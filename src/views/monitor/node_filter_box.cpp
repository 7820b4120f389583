/*
 * Lets a number box show and accept words for two of its values; display, parsing and validation
 * have to use the same translated word.
 */
#include "views/monitor/node_filter_box.h"
#include "modbus/modbus_rtu.h"

NodeFilterBox::NodeFilterBox(QWidget *parent) : QSpinBox(parent)
{
    setRange(every_node, modbus_rtu::max_unicast_node);
    // Qt shows this text at the minimum, so every_node has to stay the lowest value.
    setSpecialValueText(tr("全部"));
    setValue(every_node);
    setToolTip(tr("只显示此节点的事务; 0 为广播"));
}

QString NodeFilterBox::textFromValue(int value) const
{
    return value == broadcast ? tr("广播") : QSpinBox::textFromValue(value);
}

int NodeFilterBox::valueFromText(const QString &text) const
{
    if (text.trimmed() == tr("广播"))
        return broadcast;
    return QSpinBox::valueFromText(text);
}

QValidator::State NodeFilterBox::validate(QString &text, int &pos) const
{
    const QString word = tr("广播");
    if (text.trimmed() == word)
        return QValidator::Acceptable;
    // An unfinished word has to pass as intermediate, or typing it would be blocked.
    if (!text.trimmed().isEmpty() && word.startsWith(text.trimmed()))
        return QValidator::Intermediate;
    return QSpinBox::validate(text, pos);
}
