#pragma once
// Proves a controller's parameters equal to a parameter set without writing
// anything: the node's device type is read, then each motor field the set
// holds, and only those, from its own register, and compared. A field the
// node's type does not have is skipped and listed, as an apply skips it, so
// that a node set from a file checks equal to it. The caller takes the
// position counter out of the set unless it was asked for (a live counter).
#include "model/param_file.h"
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class RequestService;

class ParamCheck {
    Q_DECLARE_TR_FUNCTIONS(ParamCheck)
public:
    struct Field {
        QString name;
        std::int64_t file = 0;
        std::optional<std::int64_t> controller; // none: the node does not have it
    };
    struct Result {
        // planned: the fields to read; acknowledged: those read. A
        // difference is a failure of kind Differs, a read without a valid
        // reply one of its own kind.
        NodeOutcome outcome;
        DeviceType device_type;
        std::vector<Field> differing;
    };

    explicit ParamCheck(RequestService &service) : service_(service) {}

    Result check(int node, const ParamFile &set);

    // The one rule of a read-back: the set's motor fields against what the
    // controller holds. Each difference is listed in the outcome, which is
    // verified when there is none and otherwise fails as Differs. Returns
    // the fields that differ.
    static std::vector<Field> compare(NodeOutcome &outcome, const ParamFile &set, const MotorParam &controller,
                                      DeviceType type);

    // One line: "站点 2: 23 个参数与文件相同", the differing fields, or why
    // the node could not be checked.
    static QString describe(const Result &result);
    // "max_current: 文件 1500 ≠ 控制器 1200"
    static QString field_text(const Field &field);

private:
    RequestService &service_;
};
