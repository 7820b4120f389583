#pragma once
// The decimal integer of a field's text, as the views hand it to the driver.
#include <QCoreApplication>
#include <QString>

#include <cstdint>

class DecimalText {
    Q_DECLARE_TR_FUNCTIONS(DecimalText)
public:
    // Optional sign and decimal digits, surrounding blanks ignored. Anything
    // else (an empty field, a lone minus sign, letters) throws AppError naming
    // the field, so the task fails before it sends anything.
    static std::int64_t to_integer(const QString &text, const QString &field);
};
