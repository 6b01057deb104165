// Making links from the panels: the choices the dialogs offer, the dialogs themselves and the
// two flows against stand-in servers.
#include "core/links/linkchoices.h"
#include "core/locations/location.h"
#include "core/values/privatestring.h"
#include "ui/common/validatedlineedit.h"
#include "ui/links/createdownloadlinkdialog.h"
#include "ui/links/createlinkflows.h"
#include "ui/links/createuploadlinkdialog.h"
#include "ui_createdownloadlinkdialog.h"
#include "ui_createuploadlinkdialog.h"

#include "support/modalscript.h"
#include "support/stalledlistener.h"
#include "support/standinserver.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace {

using test_support::StandInOptions;
using test_support::StandInServer;

TEST(LinkChoices, AddressesOfferedAndPreselected)
{
    struct Case {
        const char* name;
        QString address, expected, preferred, previous;
        QStringList items;
        int initial;
        // Index of the expected address within items, or -1 when that address is empty or is the
        // same as the preferred one. The dialog test below shows the server warning for such an
        // entry and hides it for entry 0.
        int external;
    };
    // With a loopback address and no preferred one, the expected address is preselected. A
    // preferred address moves the preselection back to entry 0, and a previous address that is in
    // the list overrides both. Loopback is recognised in any case, but the previous address is
    // compared case-sensitively, so "EXT.test" does not select "ext.test".
    const QList<Case> cases = {
        {"loopback Location picks the expected address", "localhost", "203.0.113.5", "", "",
         {"localhost", "203.0.113.5"}, 1, 1},
        {"loopback in any case", "LocalHost", "203.0.113.5", "", "", {"LocalHost", "203.0.113.5"}, 1, 1},
        {"a named Location keeps its own address", "files.test", "203.0.113.5", "", "",
         {"files.test", "203.0.113.5"}, 0, 1},
        {"expected equal to preferred is listed once, without the note", "127.0.0.1", "ext.test", "ext.test", "",
         {"127.0.0.1", "ext.test"}, 0, -1},
        {"a preferred address keeps loopback first", "127.0.0.1", "203.0.113.5", "ext.test", "",
         {"127.0.0.1", "ext.test", "203.0.113.5"}, 0, 2},
        {"the previous address wins", "127.0.0.1", "203.0.113.5", "ext.test", "ext.test",
         {"127.0.0.1", "ext.test", "203.0.113.5"}, 1, 2},
        {"the previous address must match exactly", "127.0.0.1", "", "ext.test", "EXT.test",
         {"127.0.0.1", "ext.test"}, 0, -1},
    };
    for (const Case& c : cases) {
        const LinkAddressOptions options = linkAddressOptions(c.address, c.expected, c.preferred, c.previous);
        EXPECT_EQ(options.items, c.items) << c.name;
        EXPECT_EQ(options.initial, c.initial) << c.name;
        EXPECT_EQ(options.externalIndex, c.external) << c.name;
    }

    // What the flows hand on: addresses that repeat the live one are dropped.
    const LinkAddressInputs same = linkAddressInputs("10.0.0.1", "10.0.0.1", "10.0.0.1");
    EXPECT_TRUE(same.expected.isEmpty());
    EXPECT_TRUE(same.preferred.isEmpty());
    // When the expected and preferred addresses are equal to each other but not to the live one,
    // the value survives as preferred and expected is emptied, so it cannot be listed twice.
    const LinkAddressInputs both = linkAddressInputs("10.0.0.1", "ext.test", "ext.test");
    EXPECT_EQ(both.preferred, "ext.test");
    EXPECT_TRUE(both.expected.isEmpty());
}

TEST(LinkChoices, ExpiryHintsTimeLimitsAndRememberedDays)
{
    // A fixed day keeps the expected texts independent of the clock. Whole multiples of seven are
    // worded as weeks, so 7 days reads "1 week" and 21 reads "3 weeks", while 10 stays in days. A
    // past date is treated like today.
    const QDate today(2026, 3, 2);
    const struct {
        QDate date;
        QString hint;
    } hints[] = {
        {QDate(), "Link does not expire"},
        {today, "Link expires today at 11:59 pm"},
        {today.addDays(-3), "Link expires today at 11:59 pm"},
        {today.addDays(1), "Link expires in 1 day"},
        {today.addDays(10), "Link expires in 10 days"},
        {today.addDays(7), "Link expires in 1 week"},
        {today.addDays(21), "Link expires in 3 weeks"},
    };
    for (const auto& h : hints)
        EXPECT_EQ(expiryHintText(today, h.date), h.hint) << h.date.toString().toStdString();

    const QDateTime morning(today, QTime(9, 0), Qt::LocalTime);
    // A link runs until 23:59 local time on its last day. From 9:00 that is normally 14 h 59 min,
    // or 53940 s; secsTo keeps the expectation right if the zone shifts its clock that day.
    const QDateTime end(today, QTime(23, 59), Qt::LocalTime);
    EXPECT_EQ(expiryTimeLimitSeconds(morning, today), uint32_t(morning.secsTo(end)));
    // The limit never drops below 60 s for a valid date: 30 s remain here, the next case is
    // already 40 s into the last minute, and the one after that names a day in the past.
    EXPECT_EQ(expiryTimeLimitSeconds(QDateTime(today, QTime(23, 58, 30), Qt::LocalTime), today), 60u);
    EXPECT_EQ(expiryTimeLimitSeconds(QDateTime(today, QTime(23, 59, 40), Qt::LocalTime), today), 60u);
    EXPECT_EQ(expiryTimeLimitSeconds(morning, today.addDays(-2)), 60u);
    // Too distant a date is clamped to the largest 32-bit value instead of wrapping round to a
    // short limit. An invalid date gives 0, which stands for no expiry and so must stay distinct
    // from the 60 s minimum.
    EXPECT_EQ(expiryTimeLimitSeconds(morning, today.addDays(kMaxExpiryDays + 10)), 4294967295u);
    EXPECT_EQ(expiryTimeLimitSeconds(morning, QDate()), 0u);

    // -1 remembers "no expiry", so a date in the past has to be stored as 0 and not as a negative
    // count, or the next dialog would take it for a link without an end.
    EXPECT_EQ(rememberedExpiryDays(today, QDate()), -1);
    EXPECT_EQ(rememberedExpiryDays(today, today.addDays(-1)), 0);
    EXPECT_EQ(rememberedExpiryDays(today, today.addDays(9)), 9);
    EXPECT_FALSE(expiryDateFromText("2026-02-30").isValid());
    EXPECT_FALSE(expiryDateFromText("").isValid());
    EXPECT_EQ(expiryDateFromText("2026-03-09"), QDate(2026, 3, 9));
}

TEST(LinkChoices, PermissionMasksAndApiGating)
{
    EXPECT_EQ(uploadPermissionMask(UploadPermissions{}), 0x40000003F81FFFFFull);
    // The five flags are positional; the second is downloads, the fourth download links and the
    // fifth watch folders. With all of them off, bits 1, 2 and 29 remain, the part of the mask
    // that no box controls.
    EXPECT_EQ(uploadPermissionMask(UploadPermissions{false, false, false, false, false}), 0x20000006ull);
    // Without downloads the ticked download-link box adds nothing.
    const uint64_t noDownloads = uploadPermissionMask(UploadPermissions{true, false, true, true, true});
    EXPECT_EQ(noDownloads & 0x1E0000, 0u);
    // A server of API version 31 gets neither optional permission; downloads still bring bits 5 to 8.
    const uint64_t api31 = uploadPermissionMask(UploadPermissions{true, true, true, false, false});
    EXPECT_EQ(api31 & 0x1E0000, 0u);
    // 0x1E0000 covers bits 17 to 20, which belong to download links, and 0x3C0000000 covers bits
    // 30 to 33, which belong to watch folders.
    EXPECT_EQ(api31 & 0x3C0000000, 0u);
    EXPECT_EQ(api31 & 0x1E0, 0x1E0u);

    const struct {
        int version;
        bool links;
        // Each threshold is tested from both sides: download links begin at version 32 and watch
        // folders at 36, so 31 and 35 are the last versions without them.
        bool watch;
    } gates[] = {{31, false, false}, {32, true, false}, {35, true, false}, {36, true, true}};
    for (const auto& gate : gates) {
        EXPECT_EQ(offersDownloadLinkPermission(gate.version), gate.links) << gate.version;
        EXPECT_EQ(offersWatchFolderPermission(gate.version), gate.watch) << gate.version;
    }
}

TEST(LinkChoices, UploadExpiryIsReadOrRefused)
{
    const struct {
        QString text;
        bool readable;
        uint32_t seconds;
    } cases[] = {
        {"2.5w", true, 1512000}, {"", true, 0},     {"  ", true, 0},      {"6h", true, 21600},
        {"2", true, 172800},     {"soon", false, 0}, {"-3d", false, 0},    {"0", false, 0},
        {"0.0001m", false, 0},   {"99999999999w", false, 0},
    };
    for (const auto& c : cases) {
        // The odd starting value shows that the output is written in every case: a refused text
        // must set it to 0, not leave 99 behind.
        uint32_t seconds = 99;
        EXPECT_EQ(uploadExpirySeconds(c.text, &seconds), c.readable) << c.text.toStdString();
        EXPECT_EQ(seconds, c.seconds) << c.text.toStdString();
    }
}

TEST(LinkChoices, GeneratedPassphrasesUseTheAlphabetOnly)
{
    const QString alphabet = passphraseAlphabet();
    ASSERT_EQ(alphabet.size(), 60);
    for (QChar lookAlike : QStringLiteral("lIO01"))
        EXPECT_FALSE(alphabet.contains(lookAlike)) << lookAlike.toLatin1();
    // With 60 characters in 12 places there are about 2 * 10^21 passphrases, so a repeat among 50
    // points to a generator that does not vary, not to chance.
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString passphrase = generatePassphrase();
        ASSERT_EQ(passphrase.size(), 12);
        for (QChar c : passphrase)
            EXPECT_TRUE(alphabet.contains(c)) << passphrase.toStdString();
        seen.insert(passphrase);
    }
    EXPECT_EQ(seen.size(), 50);
}

// Gives each test a loopback Location and known remembered choices. The dialogs keep their last
// choices in static members that accept() updates, so without the reset in SetUp a test would
// start from whatever the test before it had accepted.
class LinkDialogsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLocation.mAddress = QStringLiteral("localhost");
        CreateDownloadLinkDialog::sLastExpiryDays = 14;
        CreateUploadLinkDialog::sLastExpiryText = QStringLiteral("2w");
        for (bool* allowed : {&CreateUploadLinkDialog::sAllowUploads, &CreateUploadLinkDialog::sAllowDownloads,
                              &CreateUploadLinkDialog::sAllowFileChange,
                              &CreateUploadLinkDialog::sAllowCreateDownloadLinks,
                              &CreateUploadLinkDialog::sAllowCreateWatchFolder})
            *allowed = true;
    }

    static QPushButton* ok(QDialogButtonBox* buttons) { return buttons->button(QDialogButtonBox::Ok); }

    QMainWindow mWindow;
    Location mLocation;
};

TEST_F(LinkDialogsFixture, DownloadDialogAddressesDescriptionAndPassphraseHints)
{
    CreateDownloadLinkDialog dialog(&mWindow, &mLocation, mLocation.mAddress, "203.0.113.5", "", false);
    // The loopback Location makes the expected address, entry 1, the preselected one, so the
    // warning is visible from the start. Choosing entry 0 has to hide it again.
    EXPECT_EQ(dialog.ui->serverAddressComboBox->currentText(), "203.0.113.5");
    EXPECT_FALSE(dialog.ui->serverWarningLabel->isHidden());
    dialog.ui->serverAddressComboBox->setCurrentIndex(0);
    EXPECT_TRUE(dialog.ui->serverWarningLabel->isHidden());

    EXPECT_TRUE(ok(dialog.ui->buttons)->isEnabled());
    // A description may have at most 140 characters. Going from 141 back to 140 checks both sides
    // of the limit and that OK is enabled again once the text fits.
    dialog.ui->description->lineEdit()->setText(QString(141, QLatin1Char('d')));
    EXPECT_FALSE(ok(dialog.ui->buttons)->isEnabled());
    dialog.ui->description->lineEdit()->setText(QString(140, QLatin1Char('d')));
    EXPECT_TRUE(ok(dialog.ui->buttons)->isEnabled());

    const QLabel* hint = dialog.ui->passphrase->findChild<QLabel*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().isEmpty());
    dialog.ui->passphrase->lineEdit()->setText("secret");
    EXPECT_EQ(hint->text(), "Take note of the passphrase since it cannot be recovered later.");

    // The last argument selects the web variant. There an empty passphrase already calls for a
    // hint, while in the plain variant above the hint stays empty until a passphrase is typed.
    CreateDownloadLinkDialog web(&mWindow, &mLocation, mLocation.mAddress, "", "", true);
    const QLabel* webHint = web.ui->passphrase->findChild<QLabel*>();
    ASSERT_NE(webHint, nullptr);
    EXPECT_EQ(webHint->text(), "This share has no passphrase, so anyone with the web link can download the files.");
}

TEST_F(LinkDialogsFixture, DownloadDialogDatesAreRememberedForTheNextDialog)
{
    const QDate today = QDate::currentDate();
    {
        CreateDownloadLinkDialog dialog(&mWindow, &mLocation, mLocation.mAddress, "", "", false);
        EXPECT_EQ(dialog.expiryDate(), today.addDays(14));
        EXPECT_EQ(dialog.ui->expiryHint->text(), "Link expires in 2 weeks");
        // 49709 days is the most that fits the 32-bit limit at any time of day: 49709 * 86400 s
        // plus a last day of up to 86340 s makes 4294943940, just under 4294967295. One more day
        // could exceed it.
        EXPECT_EQ(dialog.calendar()->maximumDate(), today.addDays(49709));
        dialog.ui->expiryClear->click();
        EXPECT_FALSE(dialog.expiryDate().isValid());
        EXPECT_TRUE(dialog.ui->expiryClear->isHidden());
        EXPECT_EQ(dialog.ui->expiryHint->text(), "Link does not expire");
        dialog.accept();
    }
    // The cleared date was stored as -1 by accept(), and the second dialog must start without a
    // date because of it instead of going back to the 14 days from SetUp.
    EXPECT_EQ(CreateDownloadLinkDialog::sLastExpiryDays, -1);
    EXPECT_EQ(mLocation.mPreviousLinkAddress, "localhost");
    {
        CreateDownloadLinkDialog dialog(&mWindow, &mLocation, mLocation.mAddress, "", "", false);
        EXPECT_FALSE(dialog.expiryDate().isValid());
        // The calendar has to be shown first, otherwise the check that a click hides it would
        // prove nothing. Emitting clicked stands in for the user picking a day.
        dialog.showCalendar();
        emit dialog.calendar()->clicked(today.addDays(7));
        EXPECT_TRUE(dialog.calendar()->isHidden());
        EXPECT_EQ(dialog.ui->expiryHint->text(), "Link expires in 1 week");
        dialog.accept();
    }
    EXPECT_EQ(CreateDownloadLinkDialog::sLastExpiryDays, 7);
}

TEST_F(LinkDialogsFixture, UploadDialogGatesPermissionsAndBlocksAnUnreadableExpiry)
{
    {
        CreateUploadLinkDialog dialog(&mWindow, &mLocation, mLocation.mAddress, "", "", 31);
        EXPECT_TRUE(dialog.ui->allowCreateDownloadLinksCheckBox->isHidden());
        EXPECT_TRUE(dialog.ui->allowCreateWatchFolderCheckBox->isHidden());
        // The mask joins the download-link and watch-folder bits. SetUp left both boxes ticked, so
        // this shows that a hidden box counts as unticked whatever was remembered.
        EXPECT_EQ(uploadPermissionMask(dialog.permissions()) & 0x3C01E0000ull, 0u);
        EXPECT_EQ(dialog.ui->expiryLimit->lineEdit()->text(), "2w");

        QPushButton* button = ok(dialog.ui->buttons);
        EXPECT_TRUE(button->isEnabled());
        dialog.ui->expiryLimit->lineEdit()->setText("next month");
        EXPECT_FALSE(button->isEnabled());
        dialog.ui->expiryLimit->lineEdit()->setText("2.5w");
        EXPECT_TRUE(button->isEnabled());
        uint32_t seconds = 0;
        EXPECT_TRUE(dialog.expirySeconds(&seconds));
        EXPECT_EQ(seconds, 1512000u);

        // The dialog opens with a generated passphrase already filled in. Its warning depends on
        // the field's content, so clearing the field has to clear the warning too.
        const QString passphrase = dialog.ui->passphrase->lineEdit()->text();
        EXPECT_EQ(passphrase.size(), 12);
        EXPECT_FALSE(dialog.ui->passphraseWarningLabel->text().isEmpty());
        dialog.ui->passphrase->lineEdit()->clear();
        EXPECT_TRUE(dialog.ui->passphraseWarningLabel->text().isEmpty());
        dialog.accept();
    }
    // The hidden boxes were remembered unticked.
    CreateUploadLinkDialog next(&mWindow, &mLocation, mLocation.mAddress, "", "", 36);
    EXPECT_FALSE(next.ui->allowCreateDownloadLinksCheckBox->isHidden());
    EXPECT_FALSE(next.ui->allowCreateDownloadLinksCheckBox->isChecked());
    EXPECT_FALSE(next.ui->allowCreateWatchFolderCheckBox->isChecked());
    EXPECT_EQ(next.ui->expiryLimit->lineEdit()->text(), "2.5w");
    next.ui->allowDownloadsCheckBox->setChecked(false);
    EXPECT_FALSE(next.ui->allowCreateDownloadLinksCheckBox->isEnabled());
}

// Runs the complete flows against a server in the same test. A test calls startServer for a
// working server, or useServer alone to point the Location at a listener that stays silent; logged
// needs startServer to have run, since it reads that server's log.
class LinkFlows : public LinkDialogsFixture {
protected:
    void startServer()
    {
        ASSERT_TRUE(mData.isValid());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the server starts.
        std::ofstream(mData.filePath("a.txt").toStdString()) << "hello";
        std::filesystem::create_directory(mData.filePath("folder").toStdString());
        StandInOptions options;
        options.logLevel = 4;
        // Maps the temporary directory to the name "data", which is why the tests use server paths
        // such as /data/a.txt and /data/folder.
        options.extraArguments = {"--root", "data=" + mData.path().toStdString()};
        mServer = std::make_unique<StandInServer>(options);
        std::string error;
        ASSERT_TRUE(mServer->start(&error)) << error;
        useServer(mServer->address(), mServer->port());
    }

    void useServer(const std::string& host, uint16_t port)
    {
        const test_support::StandInUser& user = test_support::plainUser();
        mLocation.mAddress = QString::fromStdString(host);
        mLocation.mApiControlPort = port;
        mLocation.mVerifyHostIdentity = false;
        mLocation.mLogin = LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
    }

    bool logged(const std::string& text) const { return mServer->logText().find(text) != std::string::npos; }

    // Fills the options dialog, presses OK, then closes the link message.
    static ModalScript::Step fill(std::function<void(QWidget*)> edit)
    {
        // The edit is captured by value because the step runs later, when the dialog is open, long
        // after fill has returned. OK is clicked last so that the dialog reads the edited fields.
        return [edit](QWidget* dialog) {
            edit(dialog);
            dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        };
    }
    static ModalScript::Step closeIt()
    {
        return [](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); };
    }

    QTemporaryDir mData;
    // Declared after mData and therefore destroyed before it, so the server object is gone by the
    // time its directory is removed.
    std::unique_ptr<StandInServer> mServer;
};

TEST_F(LinkFlows, DownloadLinkIsMadeWithTheChosenOptions)
{
    startServer();
    CreateDownloadLinkParams params;
    params.location = &mLocation;
    params.fileMappings = {{"/data/a.txt", "a.txt"}};
    params.actualAddress = mServer->address();
    // The script must exist before the flow starts, because the flow opens its dialogs modally and
    // does not return until they are closed. Steps run in order: the options dialog first, then
    // the message with the link, which makes two in done().
    ModalScript script({fill([](QWidget* dialog) {
                            auto* create = static_cast<CreateDownloadLinkDialog*>(dialog);
                            create->ui->description->lineEdit()->setText("holiday photos");
                            create->ui->passphrase->lineEdit()->setText("open sesame");
                            create->ui->expiryClear->click();
                        }),
                        closeIt()});
    QString text;
    bool mayExist = false;
    EXPECT_EQ(createDownloadLink(params, text, &mayExist), LinkCreated) << text.toStdString();
    EXPECT_EQ(script.done(), 2);
    EXPECT_FALSE(mayExist);
    const QString prefix = QStringLiteral("Download link created: velmorant://%1:%2/download?token=")
                               .arg(QString::fromStdString(mServer->address()))
                               .arg(mServer->port());
    EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
    // The status line never shows the token itself.
    EXPECT_FALSE(text.contains(QRegularExpression("token=[A-Z]{6}", QRegularExpression::CaseInsensitiveOption)))
        << text.toStdString();
    EXPECT_TRUE(logged("Command send.createSharedToken from"));
    EXPECT_EQ(CreateDownloadLinkDialog::sLastExpiryDays, -1);
}

TEST_F(LinkFlows, CancelledAndFailedFlowsSaySo)
{
    startServer();
    CreateDownloadLinkParams download;
    download.location = &mLocation;
    download.fileMappings = {{"/data/missing.txt", "missing.txt"}};
    QString text;
    {
        ModalScript script({[](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }});
        EXPECT_EQ(createDownloadLink(download, text), LinkCancelled);
        EXPECT_EQ(text, "Download link creation cancelled.");
    }
    {
        // One step is enough: the options are accepted, the server cannot share the missing file,
        // and no link message follows that would need closing.
        ModalScript script({fill([](QWidget*) {})});
        EXPECT_EQ(createDownloadLink(download, text), LinkFailed);
        EXPECT_TRUE(text.startsWith("Could not create download link: ")) << text.toStdString();
    }
    CreateUploadLinkParams upload;
    upload.location = &mLocation;
    upload.path = "/data/folder";
    {
        ModalScript script({[](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }});
        EXPECT_EQ(createUploadLink(upload, text, 36), LinkCancelled);
        EXPECT_EQ(text, "Shared folder creation cancelled.");
    }
}

TEST_F(LinkFlows, SharedFolderCarriesTheMaskAndExpiry)
{
    startServer();
    CreateUploadLinkParams params;
    params.location = &mLocation;
    params.path = "/data/folder";
    ModalScript script({fill([](QWidget* dialog) {
                            auto* create = static_cast<CreateUploadLinkDialog*>(dialog);
                            create->ui->expiryLimit->lineEdit()->setText("2.5w");
                            create->ui->passphrase->lineEdit()->clear();
                            create->ui->allowUploadsCheckBox->setChecked(true);
                            // Turning downloads off also cancels the download-link box, which
                            // SetUp left ticked. The permissions read back below therefore lack
                            // bits 17 to 20.
                            create->ui->allowDownloadsCheckBox->setChecked(false);
                            create->ui->allowFileChangeCheckBox->setChecked(true);
                            create->ui->allowCreateWatchFolderCheckBox->setChecked(false);
                        }),
                        closeIt()});
    QString text;
    EXPECT_EQ(createUploadLink(params, text, 36), LinkCreated) << text.toStdString();
    // What the server keeps: listing, uploads and file changes, for two and a half weeks.
    zx::velmorant::SharedApi api = mServer->connect();
    zx::velmorant::APIResponse tokens;
    ASSERT_TRUE(api->login(test_support::plainUser().name, test_support::plainUser().password));
    ASSERT_TRUE(api->getAPITokens(&tokens)) << tokens.message;
    ASSERT_EQ(tokens.returnValue.size(), 1u);
    const qv::JsonNode& link = tokens.returnValue.childAt(0);
    EXPECT_EQ(link.child("path").asString(), "/data/folder");
    // Bits 0 to 4, 29 and 62. Bits 1, 2 and 29 are there with every box off; the others come from
    // allowing uploads and file changes.
    EXPECT_EQ(link.child("permissions").asUInt64(), (uint64_t(1) << 62) | 0x2000001Fu);
    // The server's times are in microseconds. 17 days plus 43200 s, half a day, make 17.5 days,
    // the 1512000 s that "2.5w" stands for.
    EXPECT_EQ(link.child("expiryTime").asUInt64() - link.child("creationTime").asUInt64(), 17ull * 86400 * 1000000 + 43200ull * 1000000);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Folder shared: velmorant://%1:%2/open?token=")
                                    .arg(QString::fromStdString(mServer->address()))
                                    .arg(mServer->port())))
        << text.toStdString();
    EXPECT_TRUE(logged("Command createAPIToken from")) << mServer->logText();
    EXPECT_EQ(mLocation.mPreviousLinkAddress, QString::fromStdString(mServer->address()));
}

TEST_F(LinkFlows, ServerThatNeverAnswersEndsWithinTheLimit)
{
    test_support::StalledListener stalled(0x7F000003);
    ASSERT_TRUE(stalled.valid());
    useServer(stalled.host(), stalled.port());
    CreateDownloadLinkParams params;
    params.location = &mLocation;
    params.fileMappings = {{"/data/a.txt", "a.txt"}};
    // Shortens the wait so that the test ends quickly; the same value appears in the message as "2
    // seconds".
    params.waitLimitMs = 2000;
    ModalScript script({fill([](QWidget*) {})});
    QString text;
    bool mayExist = false;
    EXPECT_EQ(createDownloadLink(params, text, &mayExist), LinkFailed);
    // The request may have reached the server even though no reply came, so the caller has to be
    // told that a link could exist despite LinkFailed.
    EXPECT_TRUE(mayExist);
    EXPECT_TRUE(text.contains("did not answer within 2 seconds")) << text.toStdString();
    EXPECT_TRUE(text.contains("may have been made")) << text.toStdString();
}

// Against a silent server the notice offers Cancel, and the window keeps taking input meanwhile.
TEST_F(LinkFlows, TheWaitForASilentServerCanBeCancelled)
{
    test_support::StalledListener stalled(0x7F000003);
    ASSERT_TRUE(stalled.valid());
    useServer(stalled.host(), stalled.port());
    CreateDownloadLinkParams params;
    params.location = &mLocation;
    params.fileMappings = {{"/data/a.txt", "a.txt"}};
    // The script handles just the options dialog. The wait notice is left to the timer below,
    // which finds it by its object name.
    ModalScript script({fill([](QWidget*) {})});
    bool sawNotice = false;
    int ticks = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        ++ticks; // timers run: the wait does not block the GUI thread
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == "linkWaitNotice" && modal->isVisible() && !sawNotice) {
            sawNotice = true;
            // The notice's Cancel is its Yes button. sawNotice is set before the click and guards
            // the branch, so later ticks do not click again while the notice is closing.
            modal->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Yes)->click();
        }
    });
    watcher.start(20);
    QElapsedTimer clock;
    clock.start();
    QString text;
    bool mayExist = false;
    EXPECT_EQ(createDownloadLink(params, text, &mayExist), LinkFailed);
    EXPECT_LT(clock.elapsed(), 30000) << "the limit is 300 s: Cancel ended the wait";
    EXPECT_TRUE(sawNotice);
    // At one tick every 20 ms, more than five ticks show that the event loop kept running during
    // the flow.
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(mayExist);
    EXPECT_TRUE(text.startsWith("Stopped waiting for the download link.")) << text.toStdString();
}

} // namespace
