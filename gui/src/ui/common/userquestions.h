#pragma once

#include <QString>

class MessageDialog;
class QWidget;

// The questions and file choosers the windows put to the user. app/ installs the real dialogs
// (Seam<UserQuestions>); tests install scripted answers. With none installed nothing is asked:
// a question is declined and a chooser comes back empty.
class UserQuestions {
public:
    virtual ~UserQuestions() = default;

    // Runs a prepared question; its answer as exec() gives it.
    virtual int ask(MessageDialog& question) = 0;
    // An existing file to read; empty when cancelled.
    virtual QString chooseOpenFile(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filter) = 0;
    // An existing folder; empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& folder) = 0;
    // A file to write, starting from the proposed path; empty when cancelled.
    virtual QString chooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                                   const QString& filter) = 0;
};
