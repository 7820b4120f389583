#pragma once
// Pairs each label that names no field with the field that follows it in its
// layout: the next item of a box layout, the next column of its grid row, or
// the first field of a nested layout there. Assistive tools then name the
// field after its label; without a buddy they fall back to the title of the
// surrounding group box, which names a dozen fields alike.
class QWidget;

void pair_labels_with_fields(QWidget *root);
