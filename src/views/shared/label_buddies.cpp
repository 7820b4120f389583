/*
 * Gives labels without a buddy the input field that sits next to them. For each such label the
 * code finds the layout that holds it, asks item_after() for the neighbouring item, and lets
 * first_field() search that item, going down into nested layouts. A null item or field means no
 * pairing, and the label is left as it was.
 */
#include "views/shared/label_buddies.h"

#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextEdit>

namespace {
bool is_field(const QWidget *widget)
{
    // QPlainTextEdit does not derive from QTextEdit, so each needs its own test.
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QSlider *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

// The first field inside item, looking into nested layouts; a label met
// first names what follows it, not this one.
QWidget *first_field(QLayoutItem *item)
{
    if (!item)
        return nullptr;
    if (QWidget *widget = item->widget())
        return is_field(widget) ? widget : nullptr;
    if (QLayout *layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *inner = layout->itemAt(i);
            if (inner->widget() && qobject_cast<QLabel *>(inner->widget()))
                return nullptr;
            if (QWidget *field = first_field(inner))
                return field;
        }
    }
    return nullptr;
}

QLayoutItem *item_after(QLayout *layout, int index)
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        int row = 0, column = 0, row_span = 0, column_span = 0;
        grid->getItemPosition(index, &row, &column, &row_span, &column_span);
        // The span is added so that a wide label skips its own cells: at column 0 with a span of
        // 2, the field is looked up in column 2.
        return grid->itemAtPosition(row, column + column_span);
    }
    if (qobject_cast<QBoxLayout *>(layout))
        return layout->itemAt(index + 1);
    // Other layout kinds, such as a form layout, give no neighbour, so their labels stay unpaired
    // here.
    return nullptr;
}
} // namespace

void pair_labels_with_fields(QWidget *root)
{
    const QList<QLayout *> layouts = root->findChildren<QLayout *>();
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->buddy() || label->text().isEmpty())
            continue;
        for (QLayout *layout : layouts) {
            const int index = layout->indexOf(label);
            if (index < 0)
                continue;
            if (QWidget *field = first_field(item_after(layout, index)))
                label->setBuddy(field);
            // A widget sits in one layout at most, so the search ends here whether or not a field
            // was found.
            break;
        }
    }
}
