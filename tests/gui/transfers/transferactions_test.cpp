/*
 * Checks what may be done with selected transfers: which actions are offered, what is asked first,
 * which command is queued and which folder is opened. Each test polls made-up transfers into the
 * monitor, calls the action functions with transfer ids and reads back what was recorded, such as
 * queued commands, resent ids, opened URLs and questions. The poll must come first, because the
 * actions find transfers by id. Tests that confirm something install an answer beforehand, which
 * takes the place of a user at the dialog. The id "gone" is never polled and shows how an unknown
 * transfer is treated.
 */
#include "transferactionsfixture.h"

#include "core/transfers/transferactions.h"
#include "support/scriptedquestions.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/transfers/transferactiondialogs.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

using Commands = std::vector<std::pair<int, std::string>>;

// What a confirmation showed, and the answer it got.
struct Asked {
    QString title;
    QString text;
    QString yes;
    QString no;
};

class TransferActions : public TransferActionsFixture {
protected:
    // Answers every question with answer and notes what was asked.
    void answer(int answer)
    {
        // The answer is captured by value because the callback runs after this method has
        // returned. A later call installs a new answer but keeps the questions noted so far.
        mQuestions.setAsk([this, answer](MessageDialog& question) {
            QDialogButtonBox* buttons = question.findChild<QDialogButtonBox*>();
            // The texts are read from the dialog's own widgets, so the tests compare what a user
            // would see. The message label is found by its object name, and renaming it would
            // break this lookup.
            mAsked.push_back({question.mFrame->mBanner->title(),
                              question.findChild<QLabel*>(QStringLiteral("message"))->text(),
                              buttons->button(QDialogButtonBox::Yes)->text(),
                              buttons->button(QDialogButtonBox::No)->text()});
            // Checked for each question in passing. It has to be an EXPECT, since an ASSERT cannot
            // be used in a function that returns a value.
            EXPECT_EQ(question.mFrame->mBanner->mKind, DialogBanner::Kind::Alert);
            return answer;
        });
    }

    ScriptedQuestions mQuestions;
    // Grows through a test in the order of asking, declined questions included, so an index counts
    // from the test's first question.
    std::vector<Asked> mAsked;
};

// Ends the fixed part of both the delete and the cancel question, even when the selected transfers
// are no longer active.
const QString kActiveNote =
    QStringLiteral("<p>For active transfers, there may be missing or incomplete files at the destination.</p>");

TEST_F(TransferActions, AvailabilityFollowsTheSelection)
{
    // Has the same status as the plain "send" transfer, so its kind alone must account for Suspend
    // being withheld.
    auto web = outgoing("web", monitor::Sending);
    web->kind = "web";
    auto watch = outgoing("watch", monitor::Sending);
    // Nothing but this description sets the transfer apart from "send", so the text is what marks
    // it as a watch-folder transfer.
    watch->userData["description"] = "Watch folder sync from /data";
    auto finished = outgoing("done", monitor::Complete);
    poll({web, watch, outgoing("send", monitor::Sending), outgoing("stalled", monitor::Stalled),
          outgoing("wait", monitor::Waiting), finished},
         {incoming("in", monitor::Stalled)});

    // The expected flags follow the order of the std::tie below. For example, {false, false, true,
    // false, true, true, false} means that Resume and Cancel are offered and that something is
    // selected.
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        int kind;
        TransferActionFlags expected;
    };
    // One unsuitable transfer is enough to withhold an action from the whole selection, as "send"
    // with "watch" shows. An unknown id still counts as a selection but allows nothing.
    const Case cases[] = {
        {"nothing", {}, OutgoingKind, {}},
        {"a web download can only be cancelled", {"web"}, OutgoingKind,
         {false, false, false, false, true, true, false}},
        {"an active watch-folder transfer blocks Suspend", {"send", "watch"}, OutgoingKind,
         {false, false, false, false, true, true, false}},
        {"stalled outgoing", {"stalled"}, OutgoingKind, {false, false, true, false, true, true, false}},
        {"waiting", {"wait"}, OutgoingKind, {false, false, false, true, true, true, false}},
        {"finished, sent by this login", {"done"}, OutgoingKind, {false, false, false, false, true, false, true}},
        {"stalled incoming", {"in"}, IncomingKind, {false, false, true, false, true, true, false}},
        {"unknown id", {"gone"}, OutgoingKind, {false, false, false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        const TransferActionFlags f = transferActionAvailability(c.ids, c.kind);
        const TransferActionFlags& e = c.expected;
        // Tying the flags compares all seven in one check, and the text in c.what tells which case
        // failed.
        EXPECT_EQ(std::tie(f.canOpen, f.canCheckIntegrity, f.canResume, f.canSuspend, f.hasSelection, f.canCancel,
                           f.canRetry),
                  std::tie(e.canOpen, e.canCheckIntegrity, e.canResume, e.canSuspend, e.hasSelection, e.canCancel,
                           e.canRetry))
            << c.what;
    }
}

TEST_F(TransferActions, RetryAndTheIntegrityCheckNeedTheRightLoginRecordAndVersions)
{
    // A finished outgoing transfer that can be retried. Each variant below changes only what its
    // case is about, so a different result points to that change.
    auto base = [this](const std::string& id) { return outgoing(id, monitor::Complete); };
    auto ok = base("ok");
    // The integrity check needs the file list and new enough versions at both ends. This one has
    // the list and a receiver version of 35, which is accepted.
    ok->manifest.filesObtained = true;
    ok->userData["recvApiVersion"] = "35";
    auto test = base("test");
    test->userData["testTransfer"] = "1";
    auto other = base("other");
    other->owner = "carol";
    auto token = base("token");
    // The owner is unchanged, but the reporting location is one with a token login, and that rules
    // out Retry.
    token->reportingServer.locationId = mTokenSender;
    auto noList = base("nolist");
    // The receiver version is high enough at 40, so the missing file list is what refuses the
    // check.
    noList->userData["recvApiVersion"] = "40";
    auto notNumber = base("nan");
    notNumber->manifest.filesObtained = true;
    // The whole text must be a number. A parser that stops at the first bad character would read
    // 35 and wrongly allow the check.
    notNumber->userData["recvApiVersion"] = "35x";
    auto tooBig = base("big");
    tooBig->manifest.filesObtained = true;
    // This is 4294967296 + 35. Cut to 32 bits it would become 35 and pass, so the value has to be
    // rejected as out of range.
    tooBig->userData["recvApiVersion"] = "4294967331";
    auto oldSender = base("old");
    oldSender->manifest.filesObtained = true;
    oldSender->userData["recvApiVersion"] = "40";
    // The sender's version is tested separately: 34 is too low even though the receiver reports
    // 40.
    oldSender->reportingServer.apiVersion = 34;
    auto noReceiver = base("norecv");
    // Without a receiver location Retry is not offered, yet the call at the end of this test still
    // resends the transfer.
    noReceiver->userData.erase("recvLocationId");
    poll({ok, test, other, token, noList, notNumber, tooBig, oldSender, noReceiver});

    struct Case {
        const char* id;
        bool retry;
        bool integrity;
    };
    const Case cases[] = {
        {"ok", true, true},      {"test", false, false},  {"other", false, false},
        {"token", false, false}, {"nolist", true, false}, {"nan", true, false},
        {"big", true, false},    {"old", true, false},    {"norecv", false, false},
    };
    for (const Case& c : cases) {
        // Each id is asked about alone, so no other transfer in the poll can affect its flags.
        const TransferActionFlags flags = transferActionAvailability({c.id}, OutgoingKind);
        EXPECT_EQ(flags.canRetry, c.retry) << c.id;
        EXPECT_EQ(flags.canCheckIntegrity, c.integrity) << c.id;
    }

    // Retry itself also sends a transfer without a named receiver, as long as the login owns it.
    retryTransfers({"ok", "test", "other", "token", "norecv", "gone"});
    // The ids come back in the order given. The test transfer, the one with another owner, the
    // token login's and the unknown one are dropped without stopping the rest.
    EXPECT_EQ(mResent, (std::vector<std::string>{"ok", "norecv"}));
}

TEST_F(TransferActions, SuspendAndResumeQueueOnlyForStatusesThatAllowThem)
{
    // Each status that matters appears once per direction, so each expected command can be traced
    // to a single transfer.
    poll({outgoing("send", monitor::Sending), outgoing("pend", monitor::Pending), outgoing("wait", monitor::Waiting),
          outgoing("stalled", monitor::Stalled), outgoing("susp", monitor::Suspended)},
         {incoming("in", monitor::Receiving), incoming("install", monitor::Stalled),
          incoming("insusp", monitor::Suspended), incoming("indone", monitor::Complete)});
    // Of these five, Sending and Pending get a command, while Waiting, Stalled and Suspended are
    // passed over.
    suspendTransfers({"send", "pend", "wait", "stalled", "susp"});
    resumeTransfers({"send", "stalled", "susp"});
    suspendRecvTransfers({"in", "install", "indone"});
    // An incoming transfer can be resumed from Stalled as well as Suspended. One that is receiving
    // or complete is skipped.
    resumeRecvTransfers({"in", "install", "insusp", "indone"});
    // The comparison includes order, so commands must be queued in the order of the calls and,
    // within a call, of the ids.
    const Commands expected = {{TransferCommandRequest::SendSuspend, "send"},
                               {TransferCommandRequest::SendSuspend, "pend"},
                               {TransferCommandRequest::SendResume, "susp"},
                               {TransferCommandRequest::RecvSuspend, "in"},
                               {TransferCommandRequest::RecvResume, "install"},
                               {TransferCommandRequest::RecvResume, "insusp"}};
    EXPECT_EQ(queued(), expected);
}

TEST_F(TransferActions, DeleteAsksWithCountAndNounAndOnlyAYesActs)
{
    poll({outgoing("a", monitor::Sending), outgoing("b", monitor::Complete), outgoing("c", monitor::Error)});
    // 0 stands for declining and 1 for agreeing, as the results below show.
    answer(0);
    confirmAndDeleteTransfers(nullptr, {"a"});
    EXPECT_TRUE(queued().empty()) << "a declined question changes nothing";
    EXPECT_TRUE(monitor().hasTransfer("a"));

    answer(1);
    confirmAndDeleteTransfers(nullptr, {"a"});
    // The unknown id is counted in the question, which speaks of 3 transfers, but leads to no
    // command.
    confirmAndDeleteTransfers(nullptr, {"b", "c", "gone"});
    ASSERT_EQ(mAsked.size(), 3u);
    // Index 0 is the declined question from the start of the test, so the checks begin at 1. The
    // title stays plural for a single transfer, while the text and the buttons follow the count.
    EXPECT_EQ(mAsked[1].title, "Delete Transfers");
    EXPECT_EQ(mAsked[1].text, "<p>1 transfer will be deleted.</p>" + kActiveNote);
    EXPECT_EQ(std::make_pair(mAsked[1].yes, mAsked[1].no), std::make_pair(QString("Delete Transfer"),
                                                                          QString("Keep Transfer")));
    EXPECT_EQ(mAsked[2].text, "<p>3 transfers will be deleted.</p>" + kActiveNote);
    EXPECT_EQ(std::make_pair(mAsked[2].yes, mAsked[2].no), std::make_pair(QString("Delete Transfers"),
                                                                          QString("Keep Transfers")));
    // "b" and "c" are complete and failed, so they are deleted directly, unlike the sending "a".
    const Commands expected = {{TransferCommandRequest::SendSuspend, "a"},
                               {TransferCommandRequest::SendDelete, "b"},
                               {TransferCommandRequest::SendDelete, "c"}};
    EXPECT_EQ(queued(), expected) << "an active transfer is suspended first and deleted later";
    EXPECT_FALSE(monitor().hasTransfer("a")) << "withdrawn at once";
}

TEST_F(TransferActions, CancelAndIncomingDeleteAskTheirOwnQuestions)
{
    // The two transfers are in opposite directions, so a command sent to the wrong side would show
    // in the queue.
    poll({outgoing("a", monitor::Sending)}, {incoming("in", monitor::Complete)});
    answer(1);
    confirmAndCancelTransfers(nullptr, {"a"});
    confirmAndDeleteRecvTransfers(nullptr, {"in"});
    ASSERT_EQ(mAsked.size(), 2u);
    EXPECT_EQ(mAsked[0].title, "Cancel Transfers");
    EXPECT_EQ(mAsked[0].text, "<p>1 transfer will be cancelled.</p>" + kActiveNote);
    EXPECT_EQ(mAsked[0].yes, "Cancel Transfer");
    EXPECT_EQ(mAsked[1].title, "Delete Transfers");
    // Cancelling is sent as SendFail and not as a suspend, and deleting an incoming transfer uses
    // the receiver's own command.
    const Commands expected = {{TransferCommandRequest::SendFail, "a"}, {TransferCommandRequest::RecvDelete, "in"}};
    EXPECT_EQ(queued(), expected);
}

TEST_F(TransferActions, TheWranglerNoteNamesOtherOwnersAndIsEscaped)
{
    // Sets both things the note depends on: an owner and an elevated login on the reporting
    // server.
    auto wrangled = [this](const std::string& id, const std::string& owner) {
        auto t = outgoing(id, monitor::Sending);
        t->owner = owner;
        t->reportingServer.elevated = true;
        return t;
    };
    // Has a different owner but no elevated login, so it must not be mentioned.
    auto plainLogin = outgoing("plain", monitor::Sending);
    plainLogin->owner = "dave";
    poll({wrangled("a1", "alice2"), wrangled("a2", "alice2"), wrangled("b", "bob"), wrangled("own", "alice"),
          wrangled("x", "<i>x</i>"), plainLogin});

    EXPECT_TRUE(wranglerNote({"own", "plain", "gone"}).isEmpty()) << "own transfers and plain logins say nothing";
    // "own" belongs to the login itself and is left out, which makes the total 2 + 1 = 3. An owner
    // with several transfers is named once with the count in brackets, and an owner with one gets
    // no count.
    EXPECT_EQ(wranglerNote({"a1", "b", "a2", "own"}),
              "<p><b>3 of these are owned by another user: alice2 (2), bob. You can do this because your login is a "
              "wrangler, and they will not be told.</b></p>");
    EXPECT_EQ(wranglerNote({"b"}), "<p><b>1 of these is owned by another user: bob. You can do this because your "
                                   "login is a wrangler, and they will not be told.</b></p>");
    // The note is HTML and an owner's name comes from outside, so markup in it has to appear as
    // text.
    EXPECT_TRUE(wranglerNote({"x"}).contains("&lt;i&gt;x&lt;/i&gt;"));

    answer(0);
    confirmAndCancelTransfers(nullptr, {"b"});
    ASSERT_EQ(mAsked.size(), 1u);
    // The question must end with the same note that wranglerNote gives for these ids, so the
    // wording has one source.
    EXPECT_TRUE(mAsked[0].text.endsWith(wranglerNote({"b"})));
}

// The destination path comes from a server: only an existing local directory is handed on, as
// a file URL of its canonical path.
TEST_F(TransferActions, OpeningAFolderOpensOnlyAnExistingLocalDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates a path that exists but is no directory, so an existence check alone would not pass
    // this test.
    QFile file(dir.filePath("run.desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        std::string id;
        QString path;
        bool opens;
    };
    // The first path has a needless "/./" to show that it is cleaned up before opening. The last
    // is a URL of a real directory, which must be refused because the field is read as a plain
    // path.
    const Case cases[] = {
        {"dir", dir.path() + "/./", true},
        {"file", dir.filePath("run.desktop"), false},
        {"missing", dir.filePath("missing"), false},
        {"empty", QString(), false},
        {"url", "file://" + dir.path(), false},
    };
    Rows rows;
    for (const Case& c : cases) {
        auto t = outgoing(c.id, monitor::Complete);
        t->destinationPath = c.path.toStdString();
        rows.push_back(t);
        // Marks the transfer as having arrived at the local location. Without it even the good
        // directory would be refused, and the other cases would prove nothing.
        monitor().rememberArrival(c.id, mSender, Location::sLocalId);
    }
    // Names the same existing directory as "dir" but has no remembered arrival, so that alone must
    // stop it from opening.
    auto remoteDir = outgoing("remote", monitor::Complete);
    remoteDir->destinationPath = dir.path().toStdString();
    rows.push_back(remoteDir);
    poll(rows);

    for (const Case& c : cases) {
        // Cleared for each case so that the count belongs to one call.
        mOpened.clear();
        openTransferFolder(c.id);
        EXPECT_EQ(mOpened.size(), c.opens ? 1u : 0u) << c.id;
    }
    mOpened.clear();
    openTransferFolder("dir");
    ASSERT_EQ(mOpened.size(), 1u);
    // The canonical path also resolves symbolic links, which matters where the temporary folder is
    // reached through one.
    EXPECT_EQ(mOpened[0], QUrl::fromLocalFile(QFileInfo(dir.path()).canonicalFilePath()));
    EXPECT_TRUE(transferActionAvailability({"dir"}, OutgoingKind).canOpen);

    mOpened.clear();
    openTransferFolder("remote");
    EXPECT_TRUE(mOpened.empty()) << "not received by this machine";
    // The offered action and the call itself must agree, so both are checked for the local and the
    // remote transfer.
    EXPECT_FALSE(transferActionAvailability({"remote"}, OutgoingKind).canOpen);
}

} // namespace
