/*
 * Turns two parameter sets into a three-column table with the differing rows marked. Each
 * constructor picks a rule for what counts as a difference, rows or station_rows applies it
 * through rows_where, and build lays out the finished rows. The dialog works on records already
 * read and sends nothing itself. A Row keeps its two sides under the names file and controller
 * even when both are stations, where file is the left one.
 */
#include "views/params/param_compare_dialog.h"

#include <QBrush>
#include <QColor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// An absent value becomes a dash, so a field that is not held stays distinct from one held as 0.
QString shown(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("—");
}
} // namespace

std::vector<ParamCompareDialog::Row> ParamCompareDialog::rows_where(const ParamFile &left, const ParamFile &right,
                                                                   const Differs &differs)
{
    std::vector<Row> out;
    for (const ParamField &f : ParamFile::fields()) {
        const QString group = QLatin1String(f.group);
        const QString name = QLatin1String(f.name);
        Row row{group + u'.' + name, left.value(group, name), right.value(group, name), false};
        // A field neither side holds gets no row, so the table can be shorter than the field list.
        if (!row.file && !row.controller)
            continue;
        // The rule runs after both values are in the row, because it reads them from there.
        row.differs = differs(name, row);
        out.push_back(row);
    }
    return out;
}

std::vector<ParamCompareDialog::Row> ParamCompareDialog::rows(const ParamFile &file, const ParamFile &controller)
{
    // A field the file does not hold is left as it is: no difference.
    return rows_where(file, controller, [](const QString &, const Row &row) { return row.file && row.file != row.controller; });
}

std::vector<ParamCompareDialog::Row> ParamCompareDialog::station_rows(const ParamFile &left, const ParamFile &right)
{
    // The test works both ways: 5 against no value differs, and so does no value against 5. In
    // rows, the second case is no difference. The position counter is matched by field name alone,
    // whatever its group.
    return rows_where(left, right, [](const QString &name, const Row &row) {
        return row.file != row.controller && name != QLatin1String("motor_position");
    });
}

namespace {
QString station_name(const ParamFile &record)
{
    return QStringLiteral("%1#%2").arg(record.name).arg(record.source_node.value_or(0));
}
} // namespace

ParamCompareDialog::ParamCompareDialog(const ParamFile &file, const QString &file_name, const ParamFile &controller,
                                       int node_id, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("与控制器比较"));
    build(tr("文件 %1 与站点 %2 (%3)").arg(file_name).arg(node_id).arg(controller.name),
          {tr("参数"), tr("文件"), tr("控制器")}, rows(file, controller), tr("文件与控制器不同"),
          tr("文件中的所有参数都与控制器相同"));
}

ParamCompareDialog::ParamCompareDialog(const ParamFile &left, const ParamFile &right, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("与其他站点比较"));
    build(tr("站点 %1 与站点 %2 (位置计数器只显示, 不比较)").arg(station_name(left), station_name(right)),
          {tr("参数"), station_name(left), station_name(right)}, station_rows(left, right), tr("两个站点不同"),
          tr("两个站点的所有参数都相同"));
}

void ParamCompareDialog::build(const QString &heading_text, const QStringList &columns, const std::vector<Row> &list,
                               const QString &differ_tip, const QString &same_text)
{
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(heading_text);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    table = new QTableWidget(int(list.size()), 3);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    int differing = 0;
    const QBrush marked(QColor(0xff, 0xcd, 0xd2));
    for (int r = 0; r < int(list.size()); ++r) {
        const Row &row = list[r];
        auto *field = new QTableWidgetItem((row.differs ? QStringLiteral("≠ ") : QString()) + row.field);
        // The flag is stored beside the text so a reader of the table need not parse the "≠ "
        // prefix.
        field->setData(differs_role, row.differs);
        table->setItem(r, 0, field);
        table->setItem(r, 1, new QTableWidgetItem(shown(row.file)));
        table->setItem(r, 2, new QTableWidgetItem(shown(row.controller)));
        if (row.differs) {
            ++differing;
            // The three items must already be set here, since item() returns null for an empty
            // cell.
            for (int c = 0; c < 3; ++c) {
                table->item(r, c)->setBackground(marked);
                table->item(r, c)->setToolTip(differ_tip);
            }
        }
    }
    layout->addWidget(table);
    summary = new QLabel(differing == 0 ? same_text : tr("%1 项参数不同 (已标记)").arg(differing));
    layout->addWidget(summary);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // A Close button has the reject role, so the box emits rejected, not accepted; reject() also
    // deletes a dialog that has WA_DeleteOnClose set.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 600);
}
