#pragma once
// The values one controller register can take, as the views check them before
// a task sends anything: a field whose text is outside its register's range is
// refused with an error naming the field, the value and the range, never
// clamped or wrapped.
#include "device/xqt518nw_address.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>

class QIntValidator;
class QObject;

class RegisterRange {
    Q_DECLARE_TR_FUNCTIONS(RegisterRange)
public:
    constexpr RegisterRange(std::int64_t minimum, std::int64_t maximum) : minimum_(minimum), maximum_(maximum) {}

    // The values a write of the register may take, as the register table
    // gives them.
    static RegisterRange of(Xqt518Nw_Address address);
    // One register: 0..65535.
    static constexpr RegisterRange unsigned16() { return {0, 65535}; }
    // Two registers holding a signed number: -2147483648..2147483647.
    static constexpr RegisterRange signed32() { return {-2147483648LL, 2147483647LL}; }

    std::int64_t minimum() const { return minimum_; }
    std::int64_t maximum() const { return maximum_; }

    // Throws RangeError naming the field when the value is outside the range.
    std::int64_t checked(std::int64_t value, const QString &field) const;
    // The decimal integer of a field's text, checked. A text that is not a
    // decimal integer throws AppError (DecimalText).
    std::int64_t value_of(const QString &text, const QString &field) const;
    // A validator for line edits of this range. It still lets a text with no
    // more digits than the bound through as intermediate (typing "7" on the way
    // to "70"), so the value taken from the field goes through value_of.
    QIntValidator *validator(QObject *parent) const;

    // The name of a field as its label shows it: the label without its
    // surrounding blanks and trailing colon.
    static QString field_name(const QString &label);

private:
    std::int64_t minimum_;
    std::int64_t maximum_;
};
