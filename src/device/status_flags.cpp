/*
 * Keeps one constant table of status flags and hands it out whole, by word and bit, or as display
 * text translated on request.
 */
#include "device/status_flags.h"

#include "device/controller_flags.h"

#include <QCoreApplication>

namespace {

// QT_TRANSLATE_NOOP only marks a label for extraction; its context must equal the one
// status_flag_label passes, or no translation is found.
constexpr StatusFlag flags[] = {
    {StatusWord::Error, error_status::overheat, "overheat", QT_TRANSLATE_NOOP("StatusFlag", "过热")},
    {StatusWord::Error, error_status::a_overcurrent, "a_overcurrent", QT_TRANSLATE_NOOP("StatusFlag", "A相过流")},
    {StatusWord::Error, error_status::b_overcurrent, "b_overcurrent", QT_TRANSLATE_NOOP("StatusFlag", "B相过流")},
    {StatusWord::Error, error_status::a_error, "a_error", QT_TRANSLATE_NOOP("StatusFlag", "A相错误")},
    {StatusWord::Error, error_status::b_error, "b_error", QT_TRANSLATE_NOOP("StatusFlag", "B相错误")},
    {StatusWord::Error, error_status::undervoltage, "undervoltage", QT_TRANSLATE_NOOP("StatusFlag", "欠压")},
    {StatusWord::Controller, controller_status::ext_stop_1, "ext_stop_1", QT_TRANSLATE_NOOP("StatusFlag", "外部停止1")},
    {StatusWord::Controller, controller_status::ext_stop_2, "ext_stop_2", QT_TRANSLATE_NOOP("StatusFlag", "外部停止2")},
    {StatusWord::Controller, controller_status::stall, "stall", QT_TRANSLATE_NOOP("StatusFlag", "堵转")},
    {StatusWord::Controller, controller_status::busy, "busy", QT_TRANSLATE_NOOP("StatusFlag", "忙")},
    {StatusWord::Controller, controller_status::ext_stop_3, "ext_stop_3", QT_TRANSLATE_NOOP("StatusFlag", "外部停止3")},
};

} // namespace

std::span<const StatusFlag> status_flags()
{
    return flags;
}

const StatusFlag &status_flag(StatusWord word, std::uint16_t bit)
{
    // Both fields must match, so an equal bit in the other word is passed over.
    for (const StatusFlag &f : flags)
        if (f.word == word && f.bit == bit)
            return f;
    // A pair that is not in the table yields the first row, overheat.
    return flags[0];
}

QString status_flag_label(const StatusFlag &flag)
{
    // Looked up on each call; without a translation the Chinese source text comes back.
    return QCoreApplication::translate("StatusFlag", flag.label);
}
