#pragma once
// "与控制器比较": a parameter file beside what a controller holds, field by
// field (field | file | controller), the rows where they differ marked.
// "与其他站点比较": two controllers side by side (field | station | station),
// each read whole; the position counter is shown, not compared (it is where
// the motor stands, not a setting).
#include "model/param_file.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTableWidget;

class ParamCompareDialog : public QDialog {
    Q_OBJECT
public:
    struct Row {
        QString field; // "group.field"
        std::optional<std::int64_t> file;
        std::optional<std::int64_t> controller;
        // The file holds a value the controller does not (a field it lacks counts).
        bool differs = false;
    };
    // Every field the file or the controller holds, in the record's order.
    static std::vector<Row> rows(const ParamFile &file, const ParamFile &controller);
    // Two controllers' records: a field differs when the two hold different
    // values (one holding none counts), the position counter excepted.
    static std::vector<Row> station_rows(const ParamFile &left, const ParamFile &right);

    ParamCompareDialog(const ParamFile &file, const QString &file_name, const ParamFile &controller, int node_id,
                       QWidget *parent = nullptr);
    // Two controllers, each record read with its node (source_node) and name.
    ParamCompareDialog(const ParamFile &left, const ParamFile &right, QWidget *parent = nullptr);

    // Data of UserRole on a row's first cell: whether the row differs.
    static constexpr int differs_role = Qt::UserRole;

    QTableWidget *table = nullptr;
    QLabel *summary = nullptr;

private:
    // Whether a field (by its name) differs between the two sides of its row.
    using Differs = std::function<bool(const QString &name, const Row &row)>;
    // Every field either side holds, in the record's order, each row marked by differs.
    static std::vector<Row> rows_where(const ParamFile &left, const ParamFile &right, const Differs &differs);
    // The table, the summary and the close button under the heading.
    void build(const QString &heading, const QStringList &columns, const std::vector<Row> &list,
               const QString &differ_tip, const QString &same_text);
};
