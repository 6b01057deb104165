#pragma once

#include "core/common/seam.h"
#include "ui/common/userdialogs.h"

#include <functional>

// Answers the windows' questions and choosers while it lives: those the test scripts with its own
// answer, the rest with the real dialogs.
class ScriptedQuestions : public UserDialogs {
public:
    using Ask = std::function<int(MessageDialog& question)>;
    // Gets the folder the chooser would start in; returns the choice, empty for a cancel.
    using Choose = std::function<QString(const QString& folder)>;

    ScriptedQuestions() : mPrevious(Seam<UserQuestions>::get()) { Seam<UserQuestions>::install(this); }
    ~ScriptedQuestions() override { Seam<UserQuestions>::install(mPrevious); }
    ScriptedQuestions(const ScriptedQuestions&) = delete;
    ScriptedQuestions& operator=(const ScriptedQuestions&) = delete;

    void setAsk(Ask ask) { mAsk = std::move(ask); }
    void setOpenFile(Choose choose) { mOpenFile = std::move(choose); }
    void setFolder(Choose choose) { mFolder = std::move(choose); }
    // Gets the proposed path instead of a folder.
    void setSaveFile(Choose choose) { mSaveFile = std::move(choose); }

    int ask(MessageDialog& question) override { return mAsk ? mAsk(question) : UserDialogs::ask(question); }
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override
    {
        return mOpenFile ? mOpenFile(folder) : UserDialogs::chooseOpenFile(parent, title, folder, filter);
    }
    QString chooseFolder(QWidget* parent, const QString& title, const QString& folder) override
    {
        return mFolder ? mFolder(folder) : UserDialogs::chooseFolder(parent, title, folder);
    }
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& proposed,
                           const QString& filter) override
    {
        return mSaveFile ? mSaveFile(proposed) : UserDialogs::chooseSaveFile(parent, title, proposed, filter);
    }

private:
    Ask mAsk;
    Choose mOpenFile;
    Choose mFolder;
    Choose mSaveFile;
    UserQuestions* mPrevious = nullptr;
};
