#include "views/shared/numeric_fields.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace {
// The wider of two texts in this font.
QString wider(const QFontMetrics &fm, const QString &a, const QString &b)
{
    return fm.horizontalAdvance(b) > fm.horizontalAdvance(a) ? b : a;
}

// A number as a spin box shows it.
template<typename Box, typename T>
QString shown(const Box *box, T value, int decimals = 0)
{
    QString text = decimals ? box->locale().toString(double(value), 'f', decimals) : box->locale().toString(value);
    if (!box->isGroupSeparatorShown())
        text.remove(box->locale().groupSeparator());
    return text;
}

} // namespace

QString widest_number_text(const QWidget *field)
{
    const QFontMetrics fm = field->fontMetrics();
    if (auto *box = qobject_cast<const QSpinBox *>(field))
        return box->prefix() + wider(fm, shown(box, box->minimum()), shown(box, box->maximum())) + box->suffix();
    if (auto *box = qobject_cast<const QDoubleSpinBox *>(field))
        return box->prefix()
               + wider(fm, shown(box, box->minimum(), box->decimals()), shown(box, box->maximum(), box->decimals()))
               + box->suffix();
    if (auto *edit = qobject_cast<const QLineEdit *>(field)) {
        // A spin box's inner edit is measured through its spin box.
        if (qobject_cast<const QAbstractSpinBox *>(edit->parentWidget()))
            return {};
        if (auto *validator = qobject_cast<const QIntValidator *>(edit->validator()))
            return wider(fm, QString::number(validator->bottom()), QString::number(validator->top()));
    }
    return {};
}

int width_for_widest_number(QWidget *field)
{
    const QString text = widest_number_text(field);
    if (text.isEmpty())
        return 0;
    field->ensurePolished();
    // A spin box's own hint measures its range with its style's frame,
    // padding and arrows.
    if (auto *box = qobject_cast<QAbstractSpinBox *>(field))
        return std::max(box->sizeHint().width(), box->minimumSizeHint().width());
    auto *edit = static_cast<QLineEdit *>(field);
    // The hint is 17 'x' wide plus the style's frame, padding and margins:
    // the same with the widest text in their place, and room for the cursor.
    const QFontMetrics fm = edit->fontMetrics();
    return edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) + fm.horizontalAdvance(text) + 2;
}

void fit_numeric_fields(QWidget *root)
{
    QList<QWidget *> fields = root->findChildren<QWidget *>();
    fields.prepend(root);
    for (QWidget *field : fields) {
        if (!qobject_cast<QAbstractSpinBox *>(field) && !qobject_cast<QLineEdit *>(field))
            continue;
        const int needed = width_for_widest_number(field);
        if (needed <= 0)
            continue;
        if (field->minimumWidth() > 0 && field->minimumWidth() == field->maximumWidth()) {
            if (field->minimumWidth() < needed)
                field->setFixedWidth(needed);
        } else if (field->minimumWidth() < needed) {
            field->setMinimumWidth(needed);
        }
    }
}
