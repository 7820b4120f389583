#pragma once
// Number fields drawn whole: every line edit with an integer validator and
// every spin box under a widget is made at least as wide as the widest value
// its range allows, as its own style draws it (font, padding, frame, arrows),
// so that no digit is ever hidden.
#include <QString>

class QWidget;

// The text of the widest value a number field accepts (its range's bounds,
// with a spin box's prefix and suffix); empty for any other widget.
QString widest_number_text(const QWidget *field);
// The least width at which the field shows that text whole.
int width_for_widest_number(QWidget *field);
// Widens every number field under root (root included) that is narrower.
// Call once the fields have their final parents and style sheets.
void fit_numeric_fields(QWidget *root);
