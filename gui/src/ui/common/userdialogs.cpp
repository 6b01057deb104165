/*
 * Puts each question to the user as a blocking dialog: prepared questions run through exec, and
 * paths come from Qt's static file choosers.
 */
#include "ui/common/userdialogs.h"

#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"

#include <QFileDialog>

int UserDialogs::ask(MessageDialog& question)
{
    // Constructed before exec and destroyed after it returns, so it lives as long as the question
    // is open.
    ModalDimmer dimmer;
    return question.exec();
}

QString UserDialogs::chooseOpenFile(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString UserDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly);
}

QString UserDialogs::chooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, proposed, filter);
}
