#pragma once
// One field of a CSV row, quoted when it holds a separator, a quote or a line
// break (a quote inside is doubled); as it is otherwise.
#include <QString>

QString csv_field(const QString &text);
