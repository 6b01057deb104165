#include "ui/common/dialogs/exportsettingsdialog.h"
#include "support/scriptedquestions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QToolButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The form's parts, by their object names.
QCheckBox* passwordsBox(ExportSettingsDialog& dialog)
{
    return dialog.findChild<QCheckBox*>("includePasswords");
}

QLabel* message(ExportSettingsDialog& dialog)
{
    return dialog.findChild<QLabel*>("exportMessage");
}

QToolButton* chooseButton(ExportSettingsDialog& dialog)
{
    return dialog.findChild<QToolButton*>("chooseFolderButton");
}

QPushButton* okButton(ExportSettingsDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok);
}

bool okEnabled(ExportSettingsDialog& dialog)
{
    return okButton(dialog)->isEnabled();
}

TEST(ExportSettingsDialog, PasswordChoiceLastsOnlyThroughAcceptedRuns)
{
    QTemporaryDir folder;
    {
        ExportSettingsDialog first(nullptr, "Export Locations", folder.path());
        EXPECT_FALSE(first.includePasswords());
        passwordsBox(first)->setChecked(true);
        QTimer::singleShot(0, &first, [&] { okButton(first)->click(); });
        EXPECT_EQ(first.exec(), QDialog::Accepted);
        EXPECT_EQ(first.exportFolder(), folder.path());
    }
    {
        ExportSettingsDialog second(nullptr, "Export Application Settings", folder.path());
        EXPECT_TRUE(second.includePasswords());
        passwordsBox(second)->setChecked(false);
        second.reject();
    }
    ExportSettingsDialog third(nullptr, "Export Locations", folder.path());
    EXPECT_TRUE(third.includePasswords());
    passwordsBox(third)->setChecked(false);
    third.accept();
}

TEST(ExportSettingsDialog, IncludingPasswordsSaysThatTheFileReadsThem)
{
    QTemporaryDir folder;
    ExportSettingsDialog dialog(nullptr, "Export Locations", folder.path());
    dialog.show();
    QLabel* warning = dialog.findChild<QLabel*>("passwordWarning");
    ASSERT_NE(warning, nullptr);
    passwordsBox(dialog)->setChecked(false);
    EXPECT_FALSE(warning->isVisible());
    passwordsBox(dialog)->setChecked(true);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), QStringLiteral("Anyone who has the exported files can read the passwords in them."));
    passwordsBox(dialog)->setChecked(false);
    dialog.reject();
}

TEST(ExportSettingsDialog, OnlyAnExistingWritableFolderIsAccepted)
{
    QTemporaryDir folder;
    ExportSettingsDialog dialog(nullptr, "Export Locations", QString());
    EXPECT_EQ(message(dialog)->text(), QStringLiteral("Select an export location."));
    EXPECT_TRUE(message(dialog)->styleSheet().contains("color"));
    EXPECT_FALSE(okEnabled(dialog));

    QString answer;
    ScriptedQuestions chooser;
    chooser.setFolder([&](const QString&) { return answer; });
    answer = folder.filePath("missing");
    chooseButton(dialog)->click();
    EXPECT_FALSE(okEnabled(dialog));
    EXPECT_TRUE(message(dialog)->text().contains("does not exist"));

    answer = folder.path();
    chooseButton(dialog)->click();
    EXPECT_TRUE(okEnabled(dialog));
    EXPECT_EQ(message(dialog)->text(), QStringLiteral("Exporting to: ") + folder.path());
    EXPECT_EQ(message(dialog)->styleSheet(), QStringLiteral("/**/"));

    // A cancelled chooser keeps the folder.
    answer.clear();
    chooseButton(dialog)->click();
    EXPECT_EQ(dialog.exportFolder(), folder.path());
}

} // namespace
