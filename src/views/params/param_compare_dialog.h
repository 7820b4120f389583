#pragma once
// "与控制器比较": a parameter file beside what a controller holds, field by
// field (field | file | controller), the rows where they differ marked.
#include "model/param_file.h"

#include <QDialog>
#include <QString>

#include <cstdint>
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

    ParamCompareDialog(const ParamFile &file, const QString &file_name, const ParamFile &controller, int node_id,
                       QWidget *parent = nullptr);

    // Data of UserRole on a row's first cell: whether the row differs.
    static constexpr int differs_role = Qt::UserRole;

    QTableWidget *table = nullptr;
    QLabel *summary = nullptr;
};
