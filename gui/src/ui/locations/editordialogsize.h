#pragma once

class QWidget;

// Sizes and places the Location editor and the identity dialog: 600 x 520, or 650 x 700 where the
// parent's screen has room for it with the margins restoreDialogGeometry keeps; centred on the
// parent.
void placeEditorDialog(QWidget* dialog, QWidget* parent);
