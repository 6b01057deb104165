/*
 * Turns a prepared form into a framed dialog. The text is set before the size hint is read, and
 * the scroll area exists before the buttons are added, which puts them below it.
 */
#include "ui/common/dialogs/smalldialogframe.h"

#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

void prepareSmallDialog(QDialog* dialog)
{
    dialog->setModal(true);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setSizeGripEnabled(false);
}

ScrollablePropertyWidget* frameSmallDialog(QDialog* dialog, QWidget* parent, const QString& title,
                                           const QString& text, const SmallDialogForm& form)
{
    form.message->setStyleSheet(QStringLiteral("min-width: 350px;"));
    form.message->setText(text);

    auto* frame = new ScrollablePropertyWidget(title, dialog);
    frame->mContentLayout->addWidget(form.section);
    // Adds room around the section: a hint of 350 by 40 becomes 366 by 48. The frame keeps it
    // until finishScroll().
    frame->setScrollAreaMinimumSize(form.section->sizeHint() + QSize(16, 8));
    frame->finishScroll();
    frame->mMainLayout->addWidget(form.buttonsGroup);
    dialog->setLayout(frame->mMainLayout);

    restoreDialogGeometry(dialog, parent, QSize(-1, -1), QSize(-1, -1));
    return frame;
}
