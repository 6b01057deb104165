// The automation dialog on its own: what enables OK, the directions a login may use, the entry
// that create mode builds, what edit mode writes back, and the pairing answer.
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/validatedlineedit.h"
#include "ui/watchfolders/watchfolderautomationdialog.h"
#include "ui_watchfolderautomationdialog.h"

#include "support/modalscript.h"
#include "support/scriptedquestions.h"

#include <QCheckBox>
#include <functional>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The shift is done in 64 bits, since bit 62 lies outside an int.
constexpr uint64_t kUploadBit = uint64_t(1) << 62;
// A mask of several bits, all of which a login needs before download is offered; the case below
// that clears only 0x20 loses the direction.
constexpr uint64_t kDownloadBits = 0x1801FFE0;

// Gives each test its own settings folder, location model and one location with both rights. Most
// tests build the dialog with create() and drive its form directly, without showing it; the ones
// that need the modal call go through createWatchFolderAutomation with a scripted click.
class AutomationDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setPath affects only QSettings objects made after it, so it has to come before the model
        // and the dialogs.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
        mModel = std::make_unique<LocationModel>();
        mLocation = addLocation(kUploadBit | kDownloadBits);
    }

    // Adds a location that differs from the others only in its id and permissions, and returns the
    // id under which the model finds it. The tests rely on LocationModel::sSingleton being the
    // model made in SetUp.
    QUuid addLocation(uint64_t permissions)
    {
        Location location;
        location.mName = QStringLiteral("Studio");
        location.mAddress = QStringLiteral("127.0.0.1");
        location.mLogin = LoginCredentials(false, "alice", "", PrivateString::encryptString("pw"));
        location.mPermissions = permissions;
        location.mServerUid = QStringLiteral("uid-1");
        location.mUserId = QStringLiteral("user-1");
        location.mApiVersion = 60;
        mModel->appendLocation(location);
        return location.mId;
    }

    std::unique_ptr<WatchfolderAutomationDialog> create(int mode = WatchfolderAutomationDialog::Create,
                                                        const QUuid& location = {})
    {
        WatchfolderAutomationDialog::Params params;
        params.mode = mode;
        // A null id stands for the fixture's own location with full rights, so a dialog with a
        // null location cannot be made through this helper.
        params.locationId = location.isNull() ? mLocation : location;
        params.path = QStringLiteral("/remote/in");
        return std::make_unique<WatchfolderAutomationDialog>(nullptr, params);
    }

    static QLineEdit* field(ValidatedLineEditWidget* widget) { return widget->lineEdit(); }
    static bool okEnabled(const WatchfolderAutomationDialog& dialog)
    {
        return dialog.ui->buttons->button(QDialogButtonBox::Ok)->isEnabled();
    }

    // The texts and the numbers have to agree: "1w" is 7 * 86400 seconds and "10m" is 600.
    // createTime lies daysOld days back, so a value above 7 gives an entry whose duration has
    // already run out.
    WatchFolderEntryPtr editedEntry(int daysOld)
    {
        auto entry = std::make_shared<WatchFolderEntry>();
        entry->watchLocationId = mLocation;
        entry->watchFolder = QStringLiteral("/remote/in");
        entry->localFolder = QStringLiteral("/home/l");
        entry->description = QStringLiteral("old");
        entry->createTime = QDateTime::currentDateTimeUtc().addDays(-daysOld);
        entry->direction = 1;
        entry->durationStr = QStringLiteral("1w");
        entry->duration = 7 * 86400;
        entry->intervalStr = QStringLiteral("10m");
        entry->interval = 600;
        entry->enabled = true;
        entry->urgency = QStringLiteral("low");
        return entry;
    }

    // Runs the edit dialog; edit sets the form before OK is clicked.
    int runEdit(const WatchFolderEntryPtr& entry, const std::function<void(WatchfolderAutomationDialog&)>& edit)
    {
        // The params share the caller's entry, so what the dialog writes back on OK can be read
        // from that same entry afterwards. The tests see 0 returned for OK and 1 for a cancelled
        // form.
        WatchfolderAutomationDialog::Params params;
        params.mode = WatchfolderAutomationDialog::Edit;
        params.entry = entry;
        // The script has to exist before the modal call below, which returns only once the dialog
        // is closed. The step captures edit by reference, which is fine because both live until
        // this function ends.
        ModalScript script({[&edit](QWidget* shown) {
            auto* dialog = static_cast<WatchfolderAutomationDialog*>(shown);
            edit(*dialog);
            dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();
        }});
        QString message;
        return createWatchFolderAutomation(params, message);
    }

    // Declared before the model, so it is destroyed after it: the settings folder outlives the
    // model that was made while it was in use.
    QTemporaryDir mSettings;
    std::unique_ptr<LocationModel> mModel;
    QUuid mLocation;
};

// OK depends on all fields together, so one unfit field is enough to disable it. The connected
// folder is the only one that starts out unfit here.
TEST_F(AutomationDialog, OkWaitsForEveryFieldToBeFit)
{
    auto dialog = create();
    EXPECT_EQ(field(dialog->ui->serverWatchfolderPath_LineEdit)->text(), "/remote/in");
    EXPECT_EQ(dialog->ui->serverName->text(), "Studio");
    EXPECT_EQ(dialog->ui->urgencyComboBox->currentText(), "medium");
    EXPECT_FALSE(dialog->ui->startImmediatelyCheckbox->isChecked());
    EXPECT_FALSE(okEnabled(*dialog)); // no connected folder yet
    field(dialog->ui->ServerConnectedFolder_LineEdit)->setText(QStringLiteral("/home/l"));
    EXPECT_TRUE(okEnabled(*dialog));

    struct Case {
        ValidatedLineEditWidget* edit;
        QString text;
        bool enabled;
    };
    // The cases run on one dialog and build on each other: the bad value "soon" is followed by
    // "10m", and 141 characters by 140, so that the next field is tested with all others fit.
    // Emptying the connected folder comes last because nothing puts it right again. An empty
    // expiry is accepted, an empty frequency is not.
    const QList<Case> cases = {
        {dialog->ui->frequency_lineEdit, "", false},
        {dialog->ui->frequency_lineEdit, "1.5d", true},
        {dialog->ui->frequency_lineEdit, "soon", false},
        {dialog->ui->frequency_lineEdit, "10m", true},
        {dialog->ui->expiryLineEdit, "", true},
        {dialog->ui->serverDescription_LineEdit, QString(141, QLatin1Char('d')), false},
        {dialog->ui->serverDescription_LineEdit, QString(140, QLatin1Char('d')), true},
        {dialog->ui->ServerConnectedFolder_LineEdit, "", false},
    };
    for (const Case& test : cases) {
        field(test.edit)->setText(test.text);
        EXPECT_EQ(okEnabled(*dialog), test.enabled) << test.edit->objectName().toStdString() << " '"
                                                    << test.text.toStdString() << "'";
    }
}

// The list offers what the login may do; a note names the right that is missing.
TEST_F(AutomationDialog, DirectionsFollowTheLoginsPermissions)
{
    struct Case {
        uint64_t permissions;
        QStringList items;
        QString note;
    };
    const QString download = QStringLiteral("Download from watch folder to connected folder");
    const QString upload = QStringLiteral("Upload from connected folder to watch folder");
    // Download comes before upload when both are offered. The third case has all download bits but
    // one and must give the same list and note as a login with none of them.
    const QList<Case> cases = {
        {kDownloadBits | kUploadBit, {download, upload}, QString()},
        {kUploadBit, {upload}, "Download is not offered: The user %1 on %2 lacks the download rights."},
        {kUploadBit | (kDownloadBits & ~uint64_t(0x20)), {upload},
         "Download is not offered: The user %1 on %2 lacks the download rights."},
        {kDownloadBits, {download}, "Upload is not offered: The user %1 on %2 lacks the upload right."},
        {0, {}, "The user %1 on %2 has neither the download nor the upload right: no direction can be offered."},
    };
    for (const Case& test : cases) {
        const QUuid id = addLocation(test.permissions);
        const Location* location = LocationModel::sSingleton->findById(id);
        ASSERT_NE(location, nullptr);
        auto dialog = create(WatchfolderAutomationDialog::Create, id);
        QStringList items;
        for (int i = 0; i < dialog->ui->direction_comboBox->count(); ++i)
            items << dialog->ui->direction_comboBox->itemText(i);
        EXPECT_EQ(items, test.items) << std::hex << test.permissions;
        auto* note = dialog->findChild<QLabel*>("directionNote");
        ASSERT_NE(note, nullptr);
        // Both places are filled by one arg call with two values: %1 takes the login's user name
        // and %2 the location's name.
        const QString expected = test.note.isEmpty()
            ? QString()
            : test.note.arg(QString::fromStdString(location->mLogin.user()), location->mName);
        // The dialog is never shown, so isVisible would be false for every child. isVisibleTo
        // tells whether the note would appear if the dialog were shown.
        EXPECT_EQ(note->isVisibleTo(dialog.get()), !expected.isEmpty()) << std::hex << test.permissions;
        if (!expected.isEmpty()) {
            EXPECT_EQ(note->text(), expected);
        }
    }
}

// A link's login keeps its token as the user name: the note never shows it.
TEST_F(AutomationDialog, DirectionNoteNeverShowsALinksToken)
{
    const QUuid id = addLocation(kDownloadBits);
    Location token = *LocationModel::sSingleton->findById(id);
    // The login is replaced before the dialog is built, since the note is read straight after
    // construction. With only the download bits the upload note has to appear, and its text speaks
    // of the link's login where a user name would otherwise stand.
    token.mLogin = LoginCredentials(true, "QUAPRT.VINDEL.HOSBRAKUM", "", {});
    LocationModel::sSingleton->replaceLocation(token);
    auto dialog = create(WatchfolderAutomationDialog::Create, id);
    auto* note = dialog->findChild<QLabel*>("directionNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Upload is not offered: The link's login on Studio lacks the upload right."));
}

// Clicking OK builds mEntry from the location and the form, then leaves the dialog waiting with
// both buttons off. Only an answer that carries this same entry ends the wait.
TEST_F(AutomationDialog, CreateBuildsTheEntryAndWaitsForItsOwnPairing)
{
    auto dialog = create();
    field(dialog->ui->ServerConnectedFolder_LineEdit)->setText(QStringLiteral("/home/l"));
    field(dialog->ui->expiryLineEdit)->clear();
    // Index 1 is the upload, because this location has both rights and download is listed first.
    // The entry must then carry direction 1.
    dialog->ui->direction_comboBox->setCurrentIndex(1);
    dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();

    ASSERT_TRUE(dialog->mEntry);
    const WatchFolderEntry& entry = *dialog->mEntry;
    EXPECT_EQ(entry.watchLocationId, mLocation);
    EXPECT_EQ(entry.localLocationId, Location::sLocalId);
    EXPECT_EQ(entry.watchUid, "uid-1");
    EXPECT_EQ(entry.watchUserId, "user-1");
    EXPECT_EQ(entry.watchApiVersion, 60);
    EXPECT_EQ(entry.localApiVersion, 47);
    EXPECT_EQ(entry.watchUserName, "alice");
    EXPECT_EQ(entry.watchFolder, "/remote/in");
    EXPECT_EQ(entry.localFolder, "/home/l");
    // Nothing was typed as description: the form starts with one made of the location's name and
    // the watched path.
    EXPECT_EQ(entry.description, "Watching Studio /remote/in");
    EXPECT_EQ(entry.direction, 1);
    // The frequency field was left alone, so 600 seconds is what the form starts with. The expiry
    // was cleared, which gives a duration of 0.
    EXPECT_EQ(entry.interval, 600u);
    EXPECT_EQ(entry.duration, 0u);
    EXPECT_EQ(entry.createTime.timeSpec(), Qt::UTC);
    EXPECT_EQ(entry.urgency, "medium");
    EXPECT_TRUE(entry.ignoreSentFiles);
    // The fields are still fit; OK is off only because the pairing has not been answered, and
    // Cancel is off for the same reason.
    EXPECT_FALSE(okEnabled(*dialog));
    EXPECT_FALSE(dialog->ui->buttons->button(QDialogButtonBox::Cancel)->isEnabled());

    // Another dialog's answer changes nothing here.
    dialog->onWatchFolderPaired(false, QStringLiteral("not yours"), std::make_shared<WatchFolderEntry>());
    EXPECT_FALSE(dialog->ui->buttons->button(QDialogButtonBox::Cancel)->isEnabled());

    // Its own failure comes back as text, never as markup, and the form stays for a new try.
    ScriptedQuestions questions;
    QString shown;
    QString title;
    // Has to be in place before the failing answer below, which opens a message dialog. The
    // handler reads that dialog's label and title and answers it, so no one has to click.
    questions.setAsk([&shown, &title](MessageDialog& notice) {
        shown = notice.findChild<QLabel*>(QStringLiteral("message"))->text();
        title = notice.windowTitle();
        return 1;
    });
    // Passing mEntry itself marks the answer as this dialog's own. The text holds a tag and an
    // ampersand to show that both are escaped before they reach the label: "<" turns into "&lt;"
    // and "&" into "&amp;".
    dialog->onWatchFolderPaired(false, QStringLiteral("<img src=x>Refused & gone"), dialog->mEntry);
    EXPECT_TRUE(okEnabled(*dialog));
    EXPECT_TRUE(dialog->ui->buttons->button(QDialogButtonBox::Cancel)->isEnabled());
    EXPECT_EQ(shown, "<p>&lt;img src=x&gt;Refused &amp; gone</p>");
    EXPECT_FALSE(dialog->isVisible());
}

// In the optional mode the Cancel button reads "Skip", but pressing it has the same outcome as
// cancelling: result 1 and the cancelled message.
TEST_F(AutomationDialog, TheOptionalFormIsSkipped)
{
    WatchfolderAutomationDialog::Params params;
    params.mode = WatchfolderAutomationDialog::CreateOptional;
    params.locationId = mLocation;
    params.path = QStringLiteral("/");
    QString buttonText;
    ModalScript script({[&buttonText](QWidget* shown) {
        QPushButton* cancel = static_cast<WatchfolderAutomationDialog*>(shown)->ui->buttons->button(QDialogButtonBox::Cancel);
        buttonText = cancel->text();
        cancel->click();
    }});
    QString message;
    EXPECT_EQ(createWatchFolderAutomation(params, message), 1);
    EXPECT_EQ(buttonText, "Skip");
    EXPECT_EQ(message, "Watch folder automation setup cancelled.");

    // The script's single step was used up by the first call, so this one has to return without a
    // dialog to click on.
    params.locationId = QUuid::createUuid(); // not in the list: nothing opens
    EXPECT_EQ(createWatchFolderAutomation(params, message), 1);
    EXPECT_EQ(message, "Watch folder automation setup cancelled.");
}

TEST_F(AutomationDialog, EditShowsTheEntryAndWritesItBack)
{
    WatchFolderEntryPtr entry = editedEntry(10);
    // Starts as false, so the check after the call also fails if the scripted step never ran.
    bool shownRight = false;
    const int result = runEdit(entry, [&shownRight](WatchfolderAutomationDialog& dialog) {
        // These checks come before the fields are changed below, as they are about what the form
        // shows on opening. The paths are locked in edit mode, and the direction is compared by
        // its item data, not its position.
        shownRight = dialog.windowTitle() == "Edit Watch Folder Automation"
            && !dialog.ui->serverWatchfolderPath_LineEdit->isEnabled()
            && !dialog.ui->ServerConnectedFolder_LineEdit->isEnabled()
            && !dialog.ui->serverConnectedFolder_pushButton->isEnabled()
            && dialog.ui->direction_comboBox->currentData().toInt() == 1
            && dialog.ui->urgencyComboBox->currentText() == "low";
        dialog.ui->serverDescription_LineEdit->lineEdit()->setText(QStringLiteral("new"));
        dialog.ui->frequency_lineEdit->lineEdit()->setText(QStringLiteral("1h"));
        dialog.ui->expiryLineEdit->lineEdit()->setText(QStringLiteral("2w"));
        dialog.ui->enableCheckBox->setChecked(false);
        dialog.ui->startImmediatelyCheckbox->setChecked(true);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(shownRight);
    EXPECT_EQ(entry->description, "new");
    EXPECT_EQ(entry->interval, 3600u);
    EXPECT_EQ(entry->intervalStr, "1h");
    EXPECT_FALSE(entry->enabled);
    // The duration counts from createTime, not from the edit. "2w" typed on an entry ten days old
    // therefore becomes 14 + 10 = 24 days, or 2073600 seconds; the tolerance of 5 covers the time
    // the test takes.
    EXPECT_TRUE(entry->startImmediately);
    // Two weeks from now: the ten days already lived count on top.
    EXPECT_NEAR(double(entry->duration), 24.0 * 86400, 5.0);
    EXPECT_EQ(entry->durationStr, "2w");

    // An unchanged expiry text must not be worked out again. Doing so would count the elapsed days
    // anew and push the end further away with each edit.
    const uint32_t before = entry->duration;
    EXPECT_EQ(runEdit(entry, [](WatchfolderAutomationDialog&) {}), 0);
    EXPECT_EQ(entry->duration, before); // the same expiry text leaves it

    // Clearing the expiry sets the duration to 0, and an entry with duration 0 never expires.
    EXPECT_EQ(runEdit(entry, [](WatchfolderAutomationDialog& d) { d.ui->expiryLineEdit->lineEdit()->clear(); }), 0);
    EXPECT_EQ(entry->duration, 0u);
}

} // namespace
