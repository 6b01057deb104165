/*
 * Builds the transfer-start dialog from one bundle of default arguments and checks what it shows
 * and what its getters return. Each test changes a few fields of the bundle, makes a fresh dialog
 * and reaches the controls by object name, either reading them at once or editing them first. The
 * API versions of the two servers decide which controls appear, and edits to the flag boxes show
 * in the returned word straight away. Other choices depend on how the dialog ends, so one test
 * runs it modally and ends it from a queued call.
 */
#include "ui/sendreceive/transferstartdialog.h"

#include "core/browser/sendlist/filesmodel.h"
#include "ui/browser/sendlist/filestreeview.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The size request of the dialog talks to nobody: port 1 on loopback refuses.
Location server(const QString& name, int apiVersion)
{
    Location location;
    location.mId = QUuid::createUuid();
    location.mName = name;
    location.mAddress = QStringLiteral("127.0.0.1");
    location.mApiControlPort = 1;
    location.mApiVersion = apiVersion;
    return location;
}

// The path must start with a slash, because the logical path is made by plain joining: "/a"
// becomes "/drop/a".
FilesData file(const std::string& path)
{
    FilesData item;
    item.path = path;
    item.logicalPath = "/drop" + path;
    item.type = FilesData::FileType;
    item.size = 10;
    item.sizeStatus = FilesData::Known;
    return item;
}

// With the defaults both servers report 60, at which the urgency box and the skip box are both
// shown, so a test names only the fields it is about.
struct Arguments {
    int sourceApi = 60;
    int destinationApi = 60;
    bool keepPending = false;
    QList<FilesData> items{file("/a"), file("/b")};
    int symlinkOptions = 1;
    int transferFlags = 0;
    QString urgency = QStringLiteral("medium");
};

// No parent is passed, so the returned pointer is the sole owner of the dialog. Callers declare
// the map before the dialog, so it outlives the dialog.
std::unique_ptr<TransferStartDialog> makeDialog(const Arguments& a, std::map<std::string, QString>& userData)
{
    return std::make_unique<TransferStartDialog>(server("Studio", a.sourceApi), server("Office", a.destinationApi),
                                                 a.keepPending, a.items, false, a.symlinkOptions, a.transferFlags,
                                                 false, QStringLiteral("*.mov"), QStringLiteral("*.tmp"), userData,
                                                 a.urgency, nullptr);
}

// The name must equal the widget's object name and T its class or a base of it. Otherwise
// findChild gives null, and the callers dereference the result at once.
template <typename T>
T* child(QWidget& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

TEST(TransferStartDialogTest, ShowsTheRouteAndTheItemsAndReturnsThePatterns)
{
    // Only the name is seeded, so the description field has to come up empty for a key that is not
    // in the map.
    std::map<std::string, QString> userData{{"name", "Shots"}};
    auto dialog = makeDialog({}, userData);
    EXPECT_EQ(dialog->windowTitle(), "Transfer ready");
    EXPECT_EQ(child<QLabel>(*dialog, "fromToLabel")->text(), QString::fromUtf8("Studio \u279B Office"));
    EXPECT_EQ(dialog->topLevelItems().size(), 2);
    EXPECT_EQ(dialog->inclusions(), "*.mov");
    EXPECT_EQ(dialog->exclusions(), "*.tmp");
    EXPECT_EQ(child<QLineEdit>(*dialog, "userDataNameEdit")->text(), "Shots");
    EXPECT_TRUE(child<QLineEdit>(*dialog, "userDataDescEdit")->text().isEmpty());
    // The dialog is not shown in this test, so isVisible would be false for every child. isHidden
    // tells a widget that was hidden on purpose from one that only waits for its window.
    EXPECT_TRUE(child<QWidget>(*dialog, "advanceSettingsWidgets")->isHidden());
    EXPECT_EQ(child<QPushButton>(*dialog, "cancelButton")->text(), "Cancel");

    // An emptied name removes the key; a description is written.
    child<QLineEdit>(*dialog, "userDataNameEdit")->clear();
    child<QLineEdit>(*dialog, "userDataDescEdit")->setText("For the edit");
    dialog->updateUserData(userData);
    // Looked up with count, since operator[] would insert the missing key and hide whether it had
    // been removed.
    EXPECT_EQ(userData.count("name"), 0u);
    EXPECT_EQ(userData["description"], "For the edit");
}

TEST(TransferStartDialogTest, UrgencyChoiceAndServerGates)
{
    struct Case {
        const char* urgency;
        int sourceApi;
        int destinationApi;
        const char* result;
        bool urgencyShown;
        bool skipShown;
    };
    // Case does not matter ("Medium"), and an unknown name falls back to medium. Sources 46 and 47
    // lie on either side of the point where the urgency box appears; while it is hidden the result
    // is medium, whatever was asked for. Destination 36 hides the skip box even with source 47,
    // and source 0 hides it even with destination 60, so both servers count for that one.
    const Case cases[] = {
        {"high", 60, 60, "high", true, true},
        {"Medium", 60, 60, "medium", true, true},
        {"urgent", 60, 60, "medium", true, true},
        {"critical", 46, 60, "medium", false, true},
        {"low", 47, 36, "low", true, false},
        {"low", 0, 60, "medium", false, false},
    };
    for (const Case& c : cases) {
        Arguments a;
        a.urgency = c.urgency;
        a.sourceApi = c.sourceApi;
        a.destinationApi = c.destinationApi;
        // The word goes in as 0x114. Where the skip box is hidden its bit 0x10 is taken out, which
        // leaves 0x104.
        a.transferFlags = 0x10 | 0x4 | 0x100;
        std::map<std::string, QString> userData;
        auto dialog = makeDialog(a, userData);
        SCOPED_TRACE(std::string(c.urgency) + " " + std::to_string(c.sourceApi) + "/" + std::to_string(c.destinationApi));
        EXPECT_EQ(dialog->urgency(), c.result);
        EXPECT_EQ(!child<QComboBox>(*dialog, "urgencyOptions")->isHidden(), c.urgencyShown);
        EXPECT_EQ(!child<QCheckBox>(*dialog, "skipErrorFilesFlag")->isHidden(), c.skipShown);
        EXPECT_EQ(dialog->transferFlags(), c.skipShown ? 0x114 : 0x104) << "other bits pass through";
    }
}

TEST(TransferStartDialogTest, FlagBoxesFollowTheWordAndEditItLive)
{
    Arguments a;
    // 0x8 is the bit of the copy-newer box. Checking preserve adds 0x4 and unchecking copy-newer
    // takes 0x8 away, so the word goes from 0x8 through 0xC to 0x4, and it can be read before the
    // dialog is closed.
    a.transferFlags = 0x8;
    std::map<std::string, QString> userData;
    auto dialog = makeDialog(a, userData);
    EXPECT_FALSE(child<QCheckBox>(*dialog, "preserveMTimeFlag")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*dialog, "copyNewerFlag")->isChecked());
    child<QCheckBox>(*dialog, "preserveMTimeFlag")->setChecked(true);
    child<QCheckBox>(*dialog, "copyNewerFlag")->setChecked(false);
    EXPECT_EQ(dialog->transferFlags(), 0x4);
    child<QCheckBox>(*dialog, "transferFilesIndividually")->setChecked(true);
    EXPECT_TRUE(dialog->transferIndividually());
}

// The symbolic-link choice counts only for Start transfer; file options and urgency count for
// every ending.
TEST(TransferStartDialogTest, ResultCodesAndWhatEachKeeps)
{
    struct Case {
        const char* button; // null: rejected
        int code;
        int symlinkOptions;
        bool startImmediately;
    };
    // Every case starts from symlink value 1 and picks list index 1, which stands for value 0, so
    // index and value differ. Only the start button hands back the new 0; the other endings keep
    // 1. The start-immediately box is checked in every case as well, yet counts only for the start
    // button.
    const Case cases[] = {
        {"startTransferButton", 1, 0, true},
        {"addFilesButton", 2, 1, false},
        {"cancelButton", 3, 1, false},
        {nullptr, 0, 1, false},
    };
    for (const Case& c : cases) {
        std::map<std::string, QString> userData;
        auto dialog = makeDialog({}, userData);
        auto* symlinks = child<QComboBox>(*dialog, "symlinkOptions");
        EXPECT_EQ(symlinks->currentText(), "Copy contents");
        symlinks->setCurrentIndex(1);
        child<QComboBox>(*dialog, "urgencyOptions")->setCurrentText("low");
        child<QCheckBox>(*dialog, "preserveMTimeFlag")->setChecked(true);
        child<QCheckBox>(*dialog, "startTransfersImmediately")->setChecked(true);
        // exec blocks, so the ending has to be queued beforehand; the zero timer fires once the
        // dialog's own event loop runs. The captured references stay valid because exec returns
        // within the same pass of the loop.
        QTimer::singleShot(0, dialog.get(), [&] {
            if (c.button)
                child<QPushButton>(*dialog, c.button)->click();
            else
                dialog->reject();
        });
        EXPECT_EQ(dialog->exec(), c.code);
        EXPECT_EQ(dialog->symlinkOptions(), c.symlinkOptions) << c.code;
        EXPECT_EQ(dialog->startImmediately(), c.startImmediately) << c.code;
        EXPECT_EQ(dialog->urgency(), "low") << c.code;
        EXPECT_EQ(dialog->transferFlags(), 0x4) << c.code;
    }
}

TEST(TransferStartDialogTest, SymlinkPreselection)
{
    // 5 matches no entry of the list and ends up as "Copy contents", the same as 1.
    for (const auto& [given, shown] : std::vector<std::pair<int, QString>>{{0, "Ignore"}, {1, "Copy contents"}, {5, "Copy contents"}}) {
        Arguments a;
        a.symlinkOptions = given;
        std::map<std::string, QString> userData;
        auto dialog = makeDialog(a, userData);
        EXPECT_EQ(child<QComboBox>(*dialog, "symlinkOptions")->currentText(), shown) << given;
    }
}

TEST(TransferStartDialogTest, RemovingEveryItemDisablesStart)
{
    Arguments a;
    a.keepPending = true;
    std::map<std::string, QString> userData;
    auto dialog = makeDialog(a, userData);
    auto* start = child<QPushButton>(*dialog, "startTransferButton");
    auto* cancel = child<QPushButton>(*dialog, "cancelButton");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(cancel->text(), "Discard pending files");
    // removeSelected works on the selection, so everything is selected first. With no item left
    // there is nothing pending to discard, and the button goes back to plain "Cancel" although
    // keepPending is still set.
    dialog->treeView()->selectAll();
    dialog->treeView()->removeSelected();
    EXPECT_TRUE(dialog->topLevelItems().isEmpty());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(cancel->text(), "Cancel");
}

TEST(TransferStartDialogTest, AdvancedSettingsToggle)
{
    std::map<std::string, QString> userData;
    auto dialog = makeDialog({}, userData);
    auto* label = child<QLabel>(*dialog, "showHideAdvanceSettings_Label");
    auto* advanced = child<QWidget>(*dialog, "advanceSettingsWidgets");
    // The slot is called by its name as text, so the spelling here must match the declaration
    // exactly. A mismatch would not stop the build; the call would do nothing and the checks below
    // would fail.
    QMetaObject::invokeMethod(dialog.get(), "onShowHideLableClicked");
    EXPECT_FALSE(advanced->isHidden());
    EXPECT_EQ(label->text(), "Hide Advanced Settings");
    QMetaObject::invokeMethod(dialog.get(), "onShowHideLableClicked");
    EXPECT_TRUE(advanced->isHidden());
    EXPECT_EQ(label->text(), "Show Advanced Settings");
}

} // namespace
