/*
 * Drives the settings dialog as a user would and checks where each choice ends up: in QSettings,
 * in the live main window, in the dialog's static switches or in a restart notice. Tests that need
 * the modal flow queue the steps in a ModalScript before the blocking call, since nothing after
 * that call runs until the dialogs are closed. The others construct the dialog without showing it,
 * edit its fields and call accept(), or call the export and import functions directly. A second
 * fixture adds a real server process, so that transport choices can be read back from its route
 * table.
 */
#include "ui/mainwindow/settingsdialog.h"

#include "apiclient/TransportRoute.h"
#include "arch/Process.h"
#include "core/common/apphelpers.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/common/localserver.h"
#include "core/common/serversettings.h"
#include "core/common/statushub.h"
#include "mainwindowtestapp.h"
#include "support/modalscript.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/exportsettingsdialog.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/welcomepage.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui_exportsettingsdialog.h"
#include "ui_messagedialog.h"
#include "ui_settingsdialog.h"
#include "widgets/src/application.h"
#include "support/scriptedquestions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include <sys/stat.h>

namespace {

// Kept in sorted order because the tests compare it as a whole with sortedKeys(): a missing,
// additional or misplaced key fails the comparison.
const QStringList kSevenKeys = {"application/suppressSleepDefault", "server/fileDriverType", "server/receivePort",
                                "server/saveSessionLogs",           "server/telemetryEnabled", "theme/fontSize",
                                "theme/variant"};

// Keys inside groups come back with their full path, such as "theme/variant". Sorting makes the
// result independent of the order in which the store lists them.
QStringList sortedKeys(const QSettings& settings)
{
    QStringList keys = settings.allKeys();
    keys.sort();
    return keys;
}

// Joins the text of each captured message with '|'. Comparing the result with one sentence
// therefore also checks the count: two messages would read "a|b", and none gives an empty string.
// The spied signal must carry a StatusMessage as its first argument.
QString statusTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts << call.at(0).value<StatusMessage>().text;
    return texts.join(QLatin1Char('|'));
}

// Types into the port field as a user would and leaves the field. (Return would also press Save.)
void typePort(SettingsDialog& dialog, const QString& text)
{
    QLineEdit* edit = dialog.ui->receivePort->lineEdit();
    edit->selectAll();
    // Deletes the selected text in a step of its own, so that typing no characters at all still
    // leaves the field cleared instead of keeping the old port.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // Sent straight to the editor, because the dialogs in many of these tests are never shown and
    // could not lose a real keyboard focus. Leaving the field is part of the input the tests rely
    // on, so the event must follow the typing.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &leave);
}

// Collects the labels below the port field at any depth, whether or not they are visible. Several
// texts are joined, so callers look for a hint with contains() and not by equality.
QString hintText(const SettingsDialog& dialog)
{
    QStringList texts;
    for (QLabel* label : dialog.ui->receivePort->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Gives an empty string when the widget is not a MessageDialog, so that a script step handed the
// wrong dialog fails on the text and does not crash here.
QString noticeText(QWidget* dialog)
{
    auto* notice = qobject_cast<MessageDialog*>(dialog);
    return notice ? notice->ui->message->text() : QString();
}

// Gives each test an emptied store and a fresh main window to act as the dialog's parent. State
// that outlives a dialog, namely the static switches, the sleep suppressor and the theme, is put
// back here, so the tests can run in any order.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the window is built, so that nothing created from here on can read
        // values an earlier test stored.
        clearTestSettings();
        mWindow = std::make_unique<MainWindow>();
        // These are static and keep their values after a dialog is gone.
        // SaveAppliesTheLiveSettingsAndTheRunSwitches leaves sDisableWrites set, for example.
        SettingsDialog::sDisableReads = SettingsDialog::sDisableWrites = SettingsDialog::sDisableCheckpoints = false;
    }
    void TearDown() override
    {
        // A test may have installed a lambda that refers to its own local variables. Those are
        // gone by now, so the callback has to be removed before anything can call it again.
        SettingsDialog::setSleepSuppressor({});
        mWindow.reset();
        // The theme belongs to the process and not to the window, so a test that saved the light
        // variant would otherwise pass it on to the next one.
        if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
            app->applyTheme(AppTheme::Dark);
    }

    // Declared before mWindow, so it is constructed first and would also outlive the window during
    // member destruction.
    ScriptedQuestions mQuestions;
    std::unique_ptr<MainWindow> mWindow;
};

} // namespace

// The store is empty and the dialog is never shown, so the constructor alone has to fill in each
// value checked here.
TEST_F(SettingsDialogTest, FirstStartShowsTheDefaults)
{
    SettingsDialog dialog(mWindow.get());
    EXPECT_EQ(dialog.ui->fontSize->currentText(), QStringLiteral("Small (default)"));
    EXPECT_EQ(dialog.ui->themeVariant->currentText(), QStringLiteral("Dark (default)"));
    EXPECT_EQ(dialog.ui->receivePort->lineEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.ui->fileDriverType->currentText(), QStringLiteral("Memory Map"));
    EXPECT_EQ(dialog.ui->transportType->currentText(), QStringLiteral("UDP"));
    EXPECT_FALSE(dialog.ui->enableTelemetry->isChecked());
    EXPECT_TRUE(dialog.ui->saveServerLogs->isChecked());
    EXPECT_TRUE(dialog.ui->enableSuppressSleep->isChecked());
    EXPECT_FALSE(dialog.ui->hideMenuBar->isChecked());
    EXPECT_FALSE(dialog.ui->hideWelcomePage->isChecked());
    for (QCheckBox* box : {dialog.ui->disableReads, dialog.ui->disableWrites, dialog.ui->disableCheckpoints})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(dialog.ui->serverLogLocationaLabel->text().startsWith(QStringLiteral("<small>Logs location: <a href=\"file:")));
    EXPECT_TRUE(dialog.ui->exportLink->text().contains(QStringLiteral("href=\"export\"")));
    EXPECT_FALSE(dialog.ui->exportLink->text().contains(QLatin1Char('$'))) << "theme colour expanded";
}

// Pressing Save writes the full set of keys even when nothing was edited, so the store afterwards
// holds the defaults explicitly. The sleep choice is passed on and the change signal is sent, each
// exactly once.
TEST_F(SettingsDialogTest, SaveWithoutChangesWritesTheSevenKeysAndNoNotice)
{
    QList<bool> sleep;
    SettingsDialog::setSleepSuppressor([&](bool suppressed) { sleep << suppressed; });
    QSignalSpy changed(StatusHub::instance(), &StatusHub::applicationSettingsChanged);
    QStringList shown;
    // The second step is for a notice that should not appear. If one did, its class name would be
    // added to the list and it would be closed, so the test would fail on the comparison below
    // instead of waiting for someone to close it.
    ModalScript script({[&](QWidget* dialog) {
                            shown << dialog->metaObject()->className();
                            static_cast<SettingsDialog*>(dialog)->ui->buttons->button(QDialogButtonBox::Save)->click();
                        },
                        [&](QWidget* dialog) {
                            shown << dialog->metaObject()->className();
                            static_cast<QDialog*>(dialog)->reject();
                        }});
    EXPECT_EQ(SettingsDialog::run(mWindow.get()), QDialog::Accepted);
    EXPECT_EQ(shown, QStringList{"SettingsDialog"}) << "no restart notice";

    QSettings store;
    // The exact comparison also shows what Save leaves out: neither the transport nor the three
    // disable switches get a key of their own.
    EXPECT_EQ(sortedKeys(store), kSevenKeys);
    EXPECT_EQ(store.value("server/receivePort").toUInt(), 0u);
    EXPECT_EQ(store.value("server/saveSessionLogs").toBool(), true);
    EXPECT_EQ(store.value("application/suppressSleepDefault").toBool(), true);
    EXPECT_EQ(sleep, QList<bool>{true});
    EXPECT_EQ(changed.count(), 1);
}

// The notice compares the fields with the values the dialog started from. The first half reads the
// text from the real message box that run() opens after Save; the second asks an unshown dialog
// for it directly.
TEST_F(SettingsDialogTest, RestartNoticeNamesChangedValuesInOrder)
{
    QString notice;
    QString title;
    ModalScript script({[&](QWidget* widget) {
                            auto* dialog = static_cast<SettingsDialog*>(widget);
                            typePort(*dialog, QStringLiteral("5000"));
                            // Index 2 differs from the default index 0, so the font size is named,
                            // and so is the port, which goes from 0 to 5000.
                            dialog->ui->fontSize->setCurrentIndex(2);
                            // Changed and changed back: not named.
                            dialog->ui->saveServerLogs->setChecked(false);
                            dialog->ui->saveServerLogs->setChecked(true);
                            // Applies at once: not named either.
                            dialog->ui->enableSuppressSleep->setChecked(false);
                            dialog->ui->buttons->button(QDialogButtonBox::Save)->click();
                        },
                        [&](QWidget* dialog) {
                            notice = noticeText(dialog);
                            // The title is not part of the message text; it is gathered from the
                            // labels in the banner of the dialog's frame.
                            for (QLabel* label : static_cast<MessageDialog*>(dialog)->mFrame->mBanner->findChildren<QLabel*>())
                                title += label->text();
                            static_cast<QDialog*>(dialog)->accept();
                        }});
    SettingsDialog::run(mWindow.get());
    // Both steps must have run. Had no notice opened, the second step would never have filled in
    // the title and text compared below.
    EXPECT_EQ(script.done(), 2);
    EXPECT_EQ(title, QStringLiteral("Settings Changed"));
    EXPECT_EQ(notice, QStringLiteral("<p>The following changes require an application restart to take effect:</p>"
                                     "<p>Font size</p><p>Local server receive UDP port</p>"));

    // Every restart-bound value, in the fixed order.
    SettingsDialog dialog(mWindow.get());
    // The edits are made in a different order from the expected text, so the order of the notice
    // cannot come from the order of editing. Font size 0 and port 0 are the defaults again, yet
    // they count as changes because the run above stored 2 and 5000.
    dialog.ui->saveServerLogs->setChecked(false);
    dialog.ui->enableTelemetry->setChecked(true);
    dialog.ui->fileDriverType->setCurrentIndex(1);
    dialog.ui->fontSize->setCurrentIndex(0);
    typePort(dialog, QStringLiteral("0"));
    EXPECT_EQ(dialog.restartNoticeText(),
              QStringLiteral("<p>The following changes require an application restart to take effect:</p>"
                             "<p>Font size</p><p>Local server receive UDP port</p><p>File driver type</p>"
                             "<p>Analytics</p><p>Save server logs</p>"));
}

// Types each text, accepts the dialog and reads the store. A valid port replaces the stored one,
// while a refused one leaves it alone and does not keep the dialog from being accepted.
TEST_F(SettingsDialogTest, ReceivePortTakesZeroAndFrom1024Only)
{
    // What is typed, the port expected in the store after accept(), and a part of the hint to look
    // for. A null hint means that the case checks only the stored value.
    struct Case {
        const char* typed;
        unsigned stored;
        const char* hint;
    };
    // The values sit on both sides of each limit: 1023 is refused and 1024 taken, 65535 taken and
    // 65536 refused. The last one matters because 65536 cut to 16 bits is 0, which is itself a
    // permitted port. In the refused cases the store still holds 7000.
    const Case cases[] = {
        {"", 0, "Required to receive files"},
        {"80", 7000, "Port must be within the range 1024-65535 (inclusive) or zero"},
        {"1023", 7000, "Port must be within the range 1024-65535 (inclusive) or zero"},
        {"0", 0, nullptr},
        {"1024", 1024, nullptr},
        {"65535", 65535, nullptr},
        {"65536", 7000, "Port must be within the range 1024-65535 (inclusive) or zero"},
        {"8a0b", 7000, "Use only digits '0'-'9'"},
    };
    for (const Case& c : cases) {
        clearTestSettings();
        // A starting value that differs from the default 0 tells a refused port, which leaves
        // 7000, from one that was stored as zero.
        QSettings().setValue("server/receivePort", 7000);
        SettingsDialog dialog(mWindow.get());
        typePort(dialog, QString::fromLatin1(c.typed));
        if (c.hint) {
            EXPECT_TRUE(hintText(dialog).contains(QLatin1String(c.hint)))
                << c.typed << ": " << hintText(dialog).toStdString();
        }
        // Called directly, accept() stores the values and only records that a notice is due; run()
        // is what shows it. No script is therefore needed here although the port changes in
        // several cases.
        dialog.accept();
        EXPECT_EQ(QSettings().value("server/receivePort").toUInt(), c.stored) << "typed '" << c.typed << "'";
    }
    // What is refused stays as typed, so the field never shows a port the user did not type.
    SettingsDialog dialog(mWindow.get());
    typePort(dialog, QStringLiteral("8a0b"));
    EXPECT_EQ(dialog.ui->receivePort->lineEdit()->text(), QStringLiteral("8a0b"));
}

// None of these choices needs a restart. Each takes effect in accept() on the window, its pages or
// the static switches, and a dialog opened later has to pick it up from there.
TEST_F(SettingsDialogTest, SaveAppliesTheLiveSettingsAndTheRunSwitches)
{
    SettingsDialog dialog(mWindow.get());
    dialog.ui->hideMenuBar->setChecked(true);
    dialog.ui->hideWelcomePage->setChecked(true);
    dialog.ui->startTransferImmediately->setChecked(true);
    dialog.ui->disableWrites->setChecked(true);
    dialog.ui->themeVariant->setCurrentIndex(1);
    dialog.accept();
    EXPECT_TRUE(mWindow->menuBar()->isHidden());
    // The dialog's box says "hide" while the page's flag says "show", so checking the box has to
    // turn the flag off.
    EXPECT_FALSE(mWindow->navBar()->welcomePage()->mShowAtStartup);
    EXPECT_TRUE(mWindow->navBar()->welcomePage()->mHideWelcomePage->isChecked());
    EXPECT_TRUE(mWindow->navBar()->sendReceiveWidget()->startImmediately());
    EXPECT_TRUE(SettingsDialog::sDisableWrites);
    EXPECT_FALSE(SettingsDialog::sDisableReads);
    EXPECT_FALSE(QSettings().contains("sendReceive/startTransferImmediately")) << "the page writes it at quit";
    EXPECT_EQ(QSettings().value("theme/variant").toInt(), 1);
    // The theme variant is stored like the font size, but unlike the font size it does not ask for
    // a restart.
    EXPECT_FALSE(dialog.restartNoticeRequested());

    // The next dialog starts from the live state.
    SettingsDialog next(mWindow.get());
    EXPECT_TRUE(next.ui->hideMenuBar->isChecked());
    EXPECT_TRUE(next.ui->disableWrites->isChecked());
    EXPECT_EQ(next.ui->themeVariant->currentIndex(), 1);
}

// Runs the same edit twice through the window's own entry point, first cancelled and then saved.
// Only the saved run may touch the store or the current variant.
TEST_F(SettingsDialogTest, LightThemeAppliesWhenTheDialogClosesAndCancelChangesNothing)
{
    ModalScript cancel({[](QWidget* widget) {
        auto* dialog = static_cast<SettingsDialog*>(widget);
        dialog->ui->themeVariant->setCurrentIndex(1);
        dialog->ui->buttons->button(QDialogButtonBox::Cancel)->click();
    }});
    // Blocks until the script has closed the dialog, so the lines below see the state after it.
    mWindow->showApplicationSettings();
    EXPECT_EQ(AppTheme::currentVariant, AppTheme::Dark);
    EXPECT_FALSE(QSettings().contains("theme/variant"));

    ModalScript save({[](QWidget* widget) {
        auto* dialog = static_cast<SettingsDialog*>(widget);
        dialog->ui->themeVariant->setCurrentIndex(1);
        dialog->ui->buttons->button(QDialogButtonBox::Save)->click();
    }});
    mWindow->showApplicationSettings();
    EXPECT_EQ(save.done(), 1) << "no restart notice for the theme";
    EXPECT_EQ(AppTheme::currentVariant, AppTheme::Light);
    // The button's tip names the theme a click would switch to, so with the light variant in use
    // it offers the dark one.
    EXPECT_EQ(mWindow->navBar()->mThemeButton->toolTip(), QStringLiteral("Switch to the dark theme"));
}

// An export takes what the fields show at that moment, not what is stored. The target ends up with
// the seven keys and nothing else, readable and writable by its owner alone.
TEST_F(SettingsDialogTest, ExportWritesTheShownValuesOwnerOnly)
{
    QTemporaryDir folder;
    // Puts an older file with a foreign key in the place of the export. If the export merely added
    // to it, "Locations/1/name" would survive and the key comparison below would fail.
    QSettings stale(folder.filePath("velmorant-settings.ini"), QSettings::IniFormat);
    stale.setValue("Locations/1/name", "old");
    // QSettings may hold back its writes, so the old file has to be forced to disk before the
    // export meets it.
    stale.sync();

    SettingsDialog dialog(mWindow.get());
    dialog.ui->fontSize->setCurrentIndex(2);
    typePort(dialog, QStringLiteral("4000"));
    QSignalSpy messages(&dialog, &SettingsDialog::statusMessage);
    ASSERT_TRUE(dialog.exportSettingsTo(folder.path(), true));
    EXPECT_EQ(statusTexts(messages), QStringLiteral("Application settings exported."));

    const QString path = folder.filePath("velmorant-settings.ini");
    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(sortedKeys(file), kSevenKeys) << "the old file is emptied first";
    EXPECT_EQ(file.value("theme/fontSize").toInt(), 2) << "unsaved edits are exported";
    EXPECT_EQ(file.value("server/receivePort").toUInt(), 4000u);
    // The mode is read from the file system itself. Masking with 0777 drops the bits for the file
    // type, and 0600 leaves read and write for the owner and nothing for group or others.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(QSettings().allKeys().isEmpty()) << "an export stores nothing";
}

// Each folder fails for a different reason, yet the outcome must be the same: false, one error
// naming the full target path, and no success message.
TEST_F(SettingsDialogTest, ExportThatCannotBeWrittenSaysSo)
{
    QTemporaryDir base;
    // Creates a directory under the very name the export file would need, so the folder exists but
    // no file can be opened there.
    QDir(base.path()).mkpath("taken/velmorant-settings.ini");
    QDir(base.path()).mkpath("link");
    // The link points to a file that does not exist yet. Writing through it would create
    // elsewhere.ini, which is how the last check can tell whether the link was followed.
    QFile::link(base.filePath("elsewhere.ini"), base.filePath("link/velmorant-settings.ini"));
    // The first folder was never created, so this also shows that an export does not make missing
    // folders. The last one exists, but ordinary files cannot be created in it, not even by root.
    const QString folders[] = {base.filePath("missing"), base.filePath("taken"), base.filePath("link"),
                               QStringLiteral("/proc/self")};
    for (const QString& folder : folders) {
        SettingsDialog dialog(mWindow.get());
        QSignalSpy messages(&dialog, &SettingsDialog::statusMessage);
        QSignalSpy errors(&dialog, &SettingsDialog::statusError);
        EXPECT_FALSE(dialog.exportSettingsTo(folder, false)) << folder.toStdString();
        EXPECT_EQ(messages.count(), 0) << folder.toStdString();
        EXPECT_EQ(statusTexts(errors),
                  QStringLiteral("Application settings could not be exported to %1/velmorant-settings.ini.").arg(folder));
    }
    EXPECT_FALSE(QFile::exists(base.filePath("elsewhere.ini"))) << "a planted link is not followed";
}

// The script meets three dialogs in turn: the settings, where it edits and asks for an export,
// then the export dialog, then the settings again with the unsaved edit still in place. Cancelling
// at the end must leave the edit out of the store although the exported file has it.
TEST_F(SettingsDialogTest, ExportFromTheDialogKeepsTheEditsAndStoresTheFolder)
{
    QTemporaryDir folder;
    // With the folder stored beforehand, the export dialog can be confirmed without entering a
    // path.
    QSettings().setValue("application/exportSettingsPath", folder.path());
    // Keeps this value if the third step never runs, so a dialog that does not return cannot pass
    // for a preserved edit.
    int fontSizeAfterExport = -1;
    ModalScript script({[](QWidget* widget) {
                            auto* dialog = static_cast<SettingsDialog*>(widget);
                            dialog->ui->fontSize->setCurrentIndex(1);
                            // Emitting the label's signal stands in for a click on the link,
                            // without having to find its position in the rich text.
                            emit dialog->ui->exportLink->linkActivated(QStringLiteral("export"));
                        },
                        [](QWidget* widget) {
                            auto* dialog = static_cast<ExportSettingsDialog*>(widget);
                            dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();
                        },
                        [&](QWidget* widget) {
                            auto* dialog = static_cast<SettingsDialog*>(widget);
                            fontSizeAfterExport = dialog->ui->fontSize->currentIndex();
                            dialog->ui->buttons->button(QDialogButtonBox::Cancel)->click();
                        }});
    EXPECT_EQ(SettingsDialog::run(mWindow.get()), QDialog::Rejected);
    EXPECT_EQ(script.done(), 3);
    EXPECT_EQ(fontSizeAfterExport, 1);
    QSettings file(folder.filePath("velmorant-settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(file.value("theme/fontSize").toInt(), 1);
    EXPECT_FALSE(QSettings().contains("theme/fontSize")) << "cancelled: nothing stored";
}

// Imported values go into the fields only. They reach the store with accept(), and the restart
// check still has to compare them with what was in force before the import.
TEST_F(SettingsDialogTest, ImportLoadsTheFileAndAChangedPortStillNeedsARestart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("imported.ini");
    {
        // The braces end this object's life before the import starts, and its destructor writes
        // the pending values to the file.
        QSettings file(path, QSettings::IniFormat);
        file.setValue("server/receivePort", 6000);
        file.setValue("server/fileDriverType", 1);
        file.setValue("theme/variant", 1);
        file.setValue("application/suppressSleepDefault", false);
    }
    // Answers the request for a file to open. No earlier import folder is stored, so the search
    // has to start in the home directory.
    mQuestions.setOpenFile([&](const QString& start) {
        EXPECT_EQ(start, homeDirectory());
        return path;
    });
    SettingsDialog dialog(mWindow.get());
    QSignalSpy messages(&dialog, &SettingsDialog::statusMessage);
    emit dialog.ui->importLink->linkActivated(QStringLiteral("import"));
    EXPECT_EQ(statusTexts(messages), QStringLiteral("Settings imported."));
    EXPECT_EQ(dialog.ui->receivePort->lineEdit()->text(), QStringLiteral("6000"));
    EXPECT_EQ(dialog.ui->fileDriverType->currentText(), QStringLiteral("Raw"));
    EXPECT_EQ(dialog.ui->themeVariant->currentIndex(), 1);
    EXPECT_FALSE(dialog.ui->enableSuppressSleep->isChecked());
    // The folder is remembered at once, apart from Save, so that a later import can start from it.
    EXPECT_EQ(QSettings().value("application/importSettingsPath").toString(), folder.path());
    EXPECT_FALSE(QSettings().contains("server/receivePort")) << "nothing stored before Save";

    dialog.accept();
    EXPECT_EQ(QSettings().value("server/receivePort").toUInt(), 6000u);
    // The field already showed 6000 when accept() ran. If the import had also moved the starting
    // values, 6000 would be compared with 6000 and no notice would be requested.
    EXPECT_TRUE(dialog.restartNoticeRequested()) << "the running server still uses the stored port";
    EXPECT_TRUE(dialog.restartNoticeText().contains(QStringLiteral("<p>Local server receive UDP port</p>")));

    // Reset goes back to the store.
    dialog.ui->fontSize->setCurrentIndex(2);
    // accept() has stored the font size as 0, so resetting takes the unsaved 2 back to 0.
    emit dialog.ui->resetLink->linkActivated(QStringLiteral("reset"));
    EXPECT_EQ(dialog.ui->fontSize->currentIndex(), 0);
}

// A failed import must leave no trace: one error, no success message, no request to import the
// rest, and the unsaved port still in its field.
TEST_F(SettingsDialogTest, ImportThatCannotBeReadSaysSoAndLoadsNothing)
{
    QTemporaryDir folder;
    // A file that does not exist and a path that is a directory. QSettings treats a missing file
    // as merely empty, so without a check of its own the import would load defaults and report
    // success.
    const QString paths[] = {folder.filePath("gone.ini"), folder.path()};
    for (const QString& path : paths) {
        SettingsDialog dialog(mWindow.get());
        typePort(dialog, QStringLiteral("3000"));
        QSignalSpy messages(&dialog, &SettingsDialog::statusMessage);
        QSignalSpy errors(&dialog, &SettingsDialog::statusError);
        QSignalSpy imports(StatusHub::instance(), &StatusHub::importSettingsRequested);
        EXPECT_FALSE(dialog.importSettingsFrom(path));
        EXPECT_EQ(statusTexts(errors), QStringLiteral("Settings could not be imported from %1.").arg(path));
        EXPECT_EQ(messages.count(), 0);
        EXPECT_EQ(imports.count(), 0) << "the Locations are not merged either";
        EXPECT_EQ(dialog.ui->receivePort->lineEdit()->text(), QStringLiteral("3000"));
    }
}

// The port is reduced to its low 16 bits when it is read: 65536 + 2000 = 67536, which leaves 2000.
// The dialog refuses such a number, but a file can still contain it.
TEST(ServerSettings, ReadsDefaultsAndCutsThePortTo16Bits)
{
    QTemporaryDir folder;
    QSettings file(folder.filePath("s.ini"), QSettings::IniFormat);
    EXPECT_EQ(readServerSettings(file), ServerSettings());
    file.setValue("server/receivePort", 65536 + 2000);
    file.setValue("server/fileDriverType", 1);
    file.setValue("server/telemetryEnabled", true);
    file.setValue("server/saveSessionLogs", false);
    const ServerSettings read = readServerSettings(file);
    EXPECT_EQ(read.receivePort, 2000);
    EXPECT_EQ(read.fileDriverType, 1);
    EXPECT_TRUE(read.telemetryEnabled);
    EXPECT_FALSE(read.saveSessionLogs);

    QSettings copy(folder.filePath("t.ini"), QSettings::IniFormat);
    // Each of the four values differs from its default by now, so one that was not written would
    // come back as the default and break the round trip.
    writeServerSettings(read, copy);
    EXPECT_EQ(readServerSettings(copy), read);
    EXPECT_EQ(copy.allKeys().size(), 4);
}

// The real embedded server with a routing table of three routes, the default one "tcp".
class SettingsDialogTransportTest : public SettingsDialogTest {
protected:
    void SetUp() override
    {
        // The base part comes first, so the settings are cleared and the window is built before
        // the server is launched and its client object installed.
        SettingsDialogTest::SetUp();
        EmbeddedServerSettings settings;
        settings.fileDriver = "raw";
        settings.fileWriteCacheSize = 1 << 20;
        settings.appDataDir = mDataDir.path().toStdString();
        settings.serverLogPath = mDataDir.filePath("server.log").toStdString();
        // A failed ASSERT here keeps the test body from running, but TearDown() still runs and has
        // to cope with a server that never started.
        ASSERT_TRUE(launchEmbeddedServer(mProcess, std::getenv("VELMORANT_BIN_DIR"), mClientEnd, settings));
        LocalServer::sSingleton = new LocalServer(mClientEnd);
        ASSERT_GT(LocalServer::sSingleton->apiVersion(), 48u);
    }
    void TearDown() override
    {
        delete LocalServer::sSingleton;
        if (mProcess.isRunning())
            mProcess.kill();
        SettingsDialogTest::TearDown();
    }

    void setRoutes(const std::vector<zx::velmorant::TransportRoute>& routes)
    {
        ASSERT_TRUE(LocalServer::sSingleton->connection()->setTransportRoutes(routes));
    }
    // Asks the server over the connection instead of trusting the dialog or LocalServer, so the
    // tests see what really arrived. ASSERT works only in functions that return void, so a failed
    // request is reported with EXPECT and the list is returned as it is.
    std::vector<zx::velmorant::TransportRoute> routes()
    {
        zx::velmorant::APIResponse response;
        std::vector<zx::velmorant::TransportRoute> now;
        EXPECT_TRUE(LocalServer::sSingleton->connection()->getTransportRoutes(&response));
        zx::velmorant::readTransportRoutes(response.returnValue.child("routes"), now);
        return now;
    }

    // Declared first and so destroyed last: the folder with the server's data and log is removed
    // only after the process and socket members are gone.
    QTemporaryDir mDataDir;
    Process mProcess;
    Socket mClientEnd;
};

TEST_F(SettingsDialogTransportTest, ChoosingUdpRemovesTheTcpDefaultRouteAndKeepsTheOthers)
{
    setRoutes({{"10.0.0.0/8", "tcp"}, {"0.0.0.0/0", "tcp"}, {"192.168.0.0/16", "quic"}});
    SettingsDialog dialog(mWindow.get());
    EXPECT_EQ(dialog.ui->transportType->currentText(), QStringLiteral("TCP"));
    // Picks the entry by its data and not by position, so the test does not depend on how the list
    // is ordered or labelled.
    dialog.ui->transportType->setCurrentIndex(dialog.ui->transportType->findData(QStringLiteral("udp")));
    dialog.accept();
    EXPECT_EQ(dialog.currentTransport(), QString());
    const auto now = routes();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].prefix, "10.0.0.0/8");
    EXPECT_EQ(now[0].transport, "tcp");
    EXPECT_EQ(now[1].prefix, "192.168.0.0/16");
    EXPECT_EQ(LocalServer::sSingleton->defaultTransport(), QString());
}

// A default transport the dialog has no entry for is added as a third choice under its own name.
// Accepting without touching it must leave the route as it was, neither dropped nor turned into
// one of the two known transports.
TEST_F(SettingsDialogTransportTest, AnUnknownDefaultTransportIsShownAndNotSentBack)
{
    setRoutes({{"0.0.0.0/0", "quic"}, {"10.0.0.0/8", "tcp"}});
    SettingsDialog dialog(mWindow.get());
    EXPECT_EQ(dialog.ui->transportType->count(), 3);
    EXPECT_EQ(dialog.ui->transportType->currentText(), QStringLiteral("quic"));
    dialog.accept();
    const auto now = routes();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].prefix, "0.0.0.0/0");
    EXPECT_EQ(now[0].transport, "quic");

    // The foreign default can still be replaced on purpose: choosing "tcp" changes the default
    // that both the server client and the dialog report.
    SettingsDialog second(mWindow.get());
    second.ui->transportType->setCurrentIndex(second.ui->transportType->findData(QStringLiteral("tcp")));
    second.accept();
    EXPECT_EQ(LocalServer::sSingleton->defaultTransport(), QStringLiteral("tcp"));
    EXPECT_EQ(second.currentTransport(), QStringLiteral("tcp"));
}
