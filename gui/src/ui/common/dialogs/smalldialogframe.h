#pragma once

#include <QString>

class QDialog;
class QLabel;
class QWidget;
class ScrollablePropertyWidget;

// The frame that the message, overwrite and text dialogs share: the dialog becomes modal and
// frameless, its form's upper section goes into a ScrollablePropertyWidget's scroll area with
// the button strip below, and the dialog is centred on its parent within the screen.
struct SmallDialogForm {
    QLabel* message;
    QWidget* section;
    QWidget* buttonsGroup;
};

void prepareSmallDialog(QDialog* dialog);
ScrollablePropertyWidget* frameSmallDialog(QDialog* dialog, QWidget* parent, const QString& title,
                                           const QString& text, const SmallDialogForm& form);
