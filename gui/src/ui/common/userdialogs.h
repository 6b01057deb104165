#pragma once

#include "ui/common/userquestions.h"

// The real dialogs behind the questions, each with the main window dimmed while it is open.
class UserDialogs : public UserQuestions {
public:
    int ask(MessageDialog& question) override;
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& folder) override;
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                           const QString& filter) override;
};
