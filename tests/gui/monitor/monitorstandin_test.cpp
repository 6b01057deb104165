// The monitor against stand-in instances that really transfer.
#include "gui/locations/locationfixture.h"
#include "server/transfertestpair.h"

#include "apiclient/ServerInfo.h"
#include "core/common/asyncapirequest.h"
#include "core/common/seam.h"
#include "core/monitor/transfersmonitor.h"
#include "core/sendreceive/starttransferrequest.h"
#include "core/transfers/transferactions.h"
#include "core/transfers/transferresender.h"
#include "support/waitfor.h"
#include "ui/transfers/transferssummarywidget.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

using transfer_test::TransferPair;
using transfer_test::TransferRequest;
using zx::velmorant::FileSrcData;
using zx::velmorant::RemotePath;

class MonitorStandIn : public LocationModelFixture {
protected:
    // Runs after the test body has returned, so the pair and its servers are already gone while
    // the monitor still exists. The monitor goes first, then the requests are stopped and waited
    // for, and the base fixture comes last, so that no request is left running when it tears down.
    void TearDown() override
    {
        monitor.reset();
        AsyncAPIRequest::stopAllAndWait();
        LocationModelFixture::TearDown();
    }

    // Adds a Location for the server, with the admin login, to mModel, so makeModel must have run
    // before. What comes back is the caller's own object, used mainly for its mId; a test that
    // wants to alter the listed entry goes through mModel->findById.
    Location locationOf(test_support::StandInServer& server, const QString& name)
    {
        Location location = remote(name, QString::fromStdString(server.address()), server.port(),
                                   test_support::adminUser().name, test_support::adminUser().password);
        location.mVerifyHostIdentity = server.address() != "127.0.0.1";
        if (location.mVerifyHostIdentity)
            location.mHostIdentity = QString::fromStdString(server.certificatePem());
        mModel->appendLocation(location);
        return location;
    }

    // A generated file moved at a capped rate, so that the transfer runs for a few seconds.
    static TransferRequest generated(uint64_t bytes, double rateKbps)
    {
        TransferRequest request;
        FileSrcData source;
        source.src = RemotePath("/data/veltest.tmp");
        source.flags = FileSrcData::File;
        // The file list read back by the monitor is expected to show this size. With the rate it
        // also sets the running time: 12,000,000 bytes are 96,000,000 bits, which take 3 seconds
        // at 32000 kbit/s.
        source.size = bytes;
        (*request.mappings)[RemotePath("/data/monitored.bin")] = source;
        // Set for requests that name /data/veltest.tmp; those over a missing or a real file leave
        // the flags at their default.
        request.flags = 2;
        request.destinationRateKbps = rateKbps;
        return request;
    }

    // Monitors the pair's receiver and lands a 101-file transfer there; its id, once complete.
    std::string completeManyFilesAtReceiver(TransferPair& pair)
    {
        // The model is made here, so a test that uses this helper must not make one itself. An
        // empty string comes back on each failure, and the caller has to check for it.
        makeModel();
        const Location receiver = locationOf(pair.receiver(), "Receiver");
        monitor = TransfersMonitor::make();
        if (!monitor->monitorLocation(receiver.mId))
            return {};
        TransferRequest many = generated(1000, 0);
        // One mapping is there already, so 100 more make 101 files. Whichever entry begin() gives
        // as the map grows, its source is the same one, since the copies differ only in their
        // destination path.
        for (int i = 0; i < 100; ++i)
            (*many.mappings)[RemotePath("/data/many/file" + std::to_string(i) + ".bin")] = many.mappings->begin()->second;
        std::string error;
        const std::string id = pair.start(many, &error);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_FALSE(id.empty()) << error;
        // An empty id ends the condition early, so a start that failed does not cost the 60 second
        // wait.
        if (id.empty() || !waitFor([&] { return monitor->recvTransferStatus(id) == monitor::Complete; }, 60000))
            return {};
        return id;
    }

    // Created by each test once its model is filled, and kept in the fixture so that TearDown can
    // drop it even when an ASSERT has ended the test early.
    std::shared_ptr<TransfersMonitor> monitor;
};

} // namespace

// Follows one transfer from both ends, from its first appearance to its end: one row at each side,
// one end announced, the file list fetched and the event log filled.
TEST_F(MonitorStandIn, AWatchedTransferIsPublishedOnceAndEndsOnce)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location sender = locationOf(pair.sender(), "Sender");
    const Location receiver = locationOf(pair.receiver(), "Receiver");
    monitor = TransfersMonitor::make();
    // The spy has to exist before the first monitorLocation call, because its count is checked
    // right after the two calls with no wait between.
    QSignalSpy added(monitor.get(), &TransfersMonitor::serverAddedToMonitor);
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));
    ASSERT_TRUE(monitor->monitorLocation(receiver.mId));
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(monitor->servers().size(), 2u);

    std::string error;
    // About 3 seconds of sending (12,000,000 bytes at 32000 kbit/s): time enough to connect the
    // two spies below and to see the transfer before it ends.
    const std::string id = pair.start(generated(12 * 1000 * 1000, 32000), &error);
    ASSERT_FALSE(id.empty()) << error;
    monitor->watchTransfer(sender.mId, id);
    QSignalSpy finished(monitor.get(), &TransfersMonitor::transferFinished);
    QSignalSpy manifests(monitor.get(), &TransfersMonitor::manifestFilesAvailable);

    // The sender's and the receiver's rows are kept apart under the same transfer id, and each
    // turns up with the poll of its own server, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return monitor->hasTransfer(id) && monitor->hasRecvTransfer(id); }));
    const auto published = monitor->transfers();
    // The id was asked for by watchTransfer and its server is polled as well, yet it may be listed
    // only once.
    EXPECT_EQ(std::count_if(published->begin(), published->end(), [&](const auto& t) { return t->transferId == id; }),
              1);
    // Each side's row names the Location it was read through, which is how the two rows of one id
    // are told apart.
    EXPECT_EQ(monitor->transfer(id)->reportingServer.locationId, sender.mId);
    EXPECT_EQ(monitor->transfer(id)->name(), "test transfer");
    EXPECT_EQ(monitor->recvTransfer(id)->reportingServer.locationId, receiver.mId);
    QSignalSpy eventLogs(monitor.get(), &TransfersMonitor::eventLogUpdate);
    monitor->watchEventLog(*monitor->transfer(id));

    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 60000));
    // The file list has its own signal and need not have arrived when the end is announced, so it
    // gets its own wait.
    ASSERT_TRUE(waitFor([&] { return manifests.count() > 0; }));
    QTest::qWait(3000); // a few more polls: the end is not announced again
    // The receiver is monitored too and sees the same transfer end, but only the sender's row is
    // announced here: the third argument, checked below, is the sender's Location.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][1].value<monitor::Status>(), monitor::Complete);
    EXPECT_EQ(finished[0][2].toUuid(), sender.mId);
    // The list may have been announced more than once; the latest one is read.
    const auto files = manifests.last()[2].value<monitor::ManifestFilesRef>();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ(files->front().fileSize, 12u * 1000 * 1000);
    EXPECT_TRUE(monitor->transfer(id)->manifest.filesObtained);

    // The count is checked first because last() must not be called on an empty spy. An update
    // without events does not end the wait.
    ASSERT_TRUE(waitFor([&] {
        return eventLogs.count() > 0 && !eventLogs.last()[1].value<monitor::EventLogRef>()->events.empty();
    }));
    const auto log = eventLogs.last()[1].value<monitor::EventLogRef>();
    EXPECT_EQ(eventLogs.last()[0].value<std::string>(), id);
    EXPECT_FALSE(log->bytesTransferred.raw.points.empty());
}

// A file list let go while no window shows it is fetched from the server again when asked for.
TEST_F(MonitorStandIn, AReleasedFileListIsFetchedAgain)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location sender = locationOf(pair.sender(), "Sender");
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));
    std::string error;
    // 1000 bytes are enough, as this test is about the file list after the end and not about the
    // transfer running.
    const std::string id = pair.start(generated(1000, 32000), &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(id) == monitor::Complete; }, 60000));

    QSignalSpy manifests(monitor.get(), &TransfersMonitor::manifestFilesAvailable);
    // Asks for the list explicitly, so the test does not depend on whether the monitor has already
    // fetched it by itself.
    monitor->fetchManifestFiles(monitor->transfer(id));
    ASSERT_TRUE(waitFor([&] { return monitor->transfer(id)->manifest.filesObtained; }));
    monitor->releaseFileLists();
    // Checked without a wait: the list is gone when releaseFileLists returns, while the transfer's
    // row stays and can still be handed to fetchManifestFiles.
    ASSERT_FALSE(monitor->transfer(id)->manifest.files);

    // Drops the announcements of the first fetch, which would otherwise satisfy the wait below at
    // once.
    manifests.clear();
    monitor->fetchManifestFiles(monitor->transfer(id));
    ASSERT_TRUE(waitFor([&] { return manifests.count() > 0; }));
    const auto files = manifests.last()[2].value<monitor::ManifestFilesRef>();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->size(), 1u);
    EXPECT_TRUE(monitor->transfer(id)->manifest.filesObtained);
}

// A finished incoming list large enough to come compressed is answered the same on every poll,
// and those repeats are not read again: the rows stay the same, and what changes next (a new
// arrival, a deletion) still shows.
TEST_F(MonitorStandIn, AnIncomingListPolledUnchangedStillShowsWhatComesNext)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    const std::string first = completeManyFilesAtReceiver(pair);
    ASSERT_FALSE(first.empty());
    // Kept to compare with later reads. The comparisons below are between pointers and not
    // contents, so a row read again would fail them even if each field were equal.
    const auto record = monitor->recvTransfer(first);
    EXPECT_EQ(record->filePaths.size(), 101u);
    QTest::qWait(3000); // a few repeated polls
    EXPECT_EQ(monitor->recvTransfer(first), record) << "the same record, not read again";

    std::string error;
    // A new arrival changes the server's answer, so the incoming list has to be read again; the
    // row that did not change must still be the very same record.
    const std::string second = pair.start(generated(1000, 0), &error);
    ASSERT_FALSE(second.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return monitor->recvTransferStatus(second) == monitor::Complete; }, 60000));
    EXPECT_EQ(monitor->recvTransfer(first), record);
    // Deleted through the receiver's API and not through the monitor, so only the next polls can
    // tell the monitor that the row is gone.
    ASSERT_TRUE(pair.receiverApi().recvDeleteTransfer(first));
    EXPECT_TRUE(waitFor([&] { return !monitor->hasRecvTransfer(first); }));
    EXPECT_TRUE(monitor->hasRecvTransfer(second));
}

// While no window shows them, the incoming rows come without their file lists; once wanted
// again, every row is read anew and shows what it showed before.
TEST_F(MonitorStandIn, IncomingFileListsAreLeftOutWhileUnwantedAndReadAgainAfter)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    const std::string id = completeManyFilesAtReceiver(pair);
    ASSERT_FALSE(id.empty());
    // A copy of the whole record and not a pointer to it, so the values stay as they were whatever
    // the monitor later does with its own.
    const monitor::RecvTransfer before = *monitor->recvTransfer(id);
    ASSERT_EQ(before.filePaths.size(), 101u);
    ASSERT_FALSE(before.fileListsLeftOut);

    monitor->setFileListsWanted(false);
    // The setting shows only once a poll has brought the row again, so the flag on the record is
    // waited for.
    ASSERT_TRUE(waitFor([&] { return monitor->recvTransfer(id)->fileListsLeftOut; }));
    const auto leftOut = monitor->recvTransfer(id);
    EXPECT_TRUE(leftOut->filePaths.empty() && leftOut->fileSizes.empty() && leftOut->fileErrors.empty());
    // The number of files outlives the lists: filePaths is empty here while fileCount still says
    // 101. Code that shows a count must take it from fileCount.
    EXPECT_EQ(leftOut->fileCount, 101u);
    EXPECT_EQ(leftOut->status, before.status);
    EXPECT_EQ(leftOut->size, before.size);
    EXPECT_EQ(leftOut->destPath, before.destPath);
    EXPECT_EQ(leftOut->userData, before.userData);
    QTest::qWait(2500); // repeated polls keep the record without its lists
    // A comparison of pointers again: the polls in between must not replace the record.
    EXPECT_EQ(monitor->recvTransfer(id), leftOut);

    monitor->setFileListsWanted(true);
    ASSERT_TRUE(waitFor([&] { return !monitor->recvTransfer(id)->fileListsLeftOut; }));
    const auto after = monitor->recvTransfer(id);
    // The three lists are compared one by one below as well, so the test does not rest on which
    // fields sameRow looks at.
    EXPECT_TRUE(monitor::RecvTransfer::sameRow(*after, before));
    EXPECT_EQ(after->filePaths, before.filePaths);
    EXPECT_EQ(after->fileSizes, before.fileSizes);
    EXPECT_EQ(after->fileErrors, before.fileErrors);
}

// With both servers monitored and only the sender stopped, the sender's row turns to
// NotResponding, and the receiver's row for the same transfer id must not take that status over.
TEST_F(MonitorStandIn, ALostPollConnectionMarksExactlyItsRowsNotResponding)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location sender = locationOf(pair.sender(), "Sender");
    const Location receiver = locationOf(pair.receiver(), "Receiver");
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));
    ASSERT_TRUE(monitor->monitorLocation(receiver.mId));

    std::string error;
    // 400,000,000 bytes at 8000 kbit/s take about 400 seconds, so the transfer is certain to be
    // unfinished when the sender stops. The later tests that need a running transfer use the same
    // numbers.
    const std::string id = pair.start(generated(400 * 1000 * 1000, 8000), &error);
    ASSERT_FALSE(id.empty()) << error;
    ASSERT_TRUE(waitFor([&] {
        return monitor->transferStatus(id) == monitor::Sending && monitor->hasRecvTransfer(id);
    }));

    pair.sender().stop();
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(id) == monitor::NotResponding; }));
    // Only NotResponding is ruled out, because the receiver may meanwhile report the lost sender
    // in its own way and change the row's status.
    EXPECT_NE(monitor->recvTransferStatus(id), monitor::NotResponding) << "the receiver's own row is not copied";
    EXPECT_EQ(monitor->recvTransfer(id)->reportingServer.locationId, receiver.mId);
}

// kill -9 of the sending server: a transfer that had failed stays failed (listed, counted and
// offered as a failure), the running one shows as not responding, and the receiver tells its side.
TEST_F(MonitorStandIn, AKilledSenderLeavesEarlierFailuresFailed)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location sender = locationOf(pair.sender(), "Sender");
    const Location receiver = locationOf(pair.receiver(), "Receiver");
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));
    ASSERT_TRUE(monitor->monitorLocation(receiver.mId));

    TransferRequest missing;
    FileSrcData source;
    // No such file exists at the sender. The start is accepted all the same and gives an id; the
    // failure shows only afterwards, as the status Error.
    source.src = RemotePath("/data/no-such-file.bin");
    source.flags = FileSrcData::File;
    source.size = 1000;
    (*missing.mappings)[RemotePath("/data/copy.bin")] = source;
    std::string error;
    const std::string failed = pair.start(missing, &error);
    ASSERT_FALSE(failed.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(failed) == monitor::Error; }))
        << monitor->transferStatus(failed);
    // Kept to show later that the text, and not just the status, survives the loss of the server.
    const std::string reason = monitor->transfer(failed)->errorMessage;

    const std::string running = pair.start(generated(400 * 1000 * 1000, 8000), &error);
    ASSERT_FALSE(running.empty()) << error;
    // Both sides must have the transfer before the kill, or the receiver would have nothing to
    // report about it afterwards.
    ASSERT_TRUE(waitFor([&] {
        return monitor->transferStatus(running) == monitor::Sending && monitor->hasRecvTransfer(running);
    }));

    // SIGKILL cannot be caught, so the server gets no chance to end its transfers or tell anyone.
    // A result of 0 means the process was there to be signalled.
    ASSERT_EQ(::kill(pair.sender().pid(), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(running) == monitor::NotResponding; }));
    EXPECT_EQ(monitor->transferStatus(failed), monitor::Error) << "an ended transfer keeps its outcome";
    EXPECT_EQ(monitor->transfer(failed)->errorMessage, reason);
    // The two rows of one id now differ: NotResponding at the sender, whose server cannot be
    // asked, and Error at the receiver, which still answers and gives its own reason.
    EXPECT_TRUE(waitFor([&] { return monitor->recvTransferStatus(running) == monitor::Error; }));
    EXPECT_EQ(monitor->recvTransfer(running)->lastErrorMsg, "Lost the connection to the sender.");
}

// Sends a transfer again as the send and receive page does: a start over the record's manifest.
class RealResender : public TransferResender {
public:
    // Keeps its own copies of both Locations, because the request is built only later, when
    // resendTransfer is called.
    RealResender(const Location& sender, const Location& receiver) : mSender(sender), mReceiver(receiver) {}

    void resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer) override
    {
        // Held in a member because the request has to outlive this call: it goes on after
        // startOnce, and result(), startedId() and errorText() read from it later.
        mRequest = makeStartTransferRequest(mSender);
        mRequest->setResend(transfer, mSender.mId, mReceiver.mId);
        // With mContext as the receiver object, Qt runs the lambda in the thread mContext lives
        // in, here the test's, so mResult is written and read in one thread even if the request
        // completes in another.
        QObject::connect(mRequest.get(), &AsyncAPIRequest::completed, &mContext, [this](int code) { mResult = code; });
        mRequest->startOnce();
    }
    bool downloadSharedFiles() override { return false; }

    int result() const { return mResult; }
    // Empty until resendTransfer has made a request, and also when the request has no id to give,
    // so the test checks for an empty string.
    std::string startedId() const
    {
        std::string id;
        if (mRequest)
            mRequest->result(id);
        return id;
    }
    QString errorText() const { return mRequest ? mRequest->errorText() : QString(); }

private:
    Location mSender;
    Location mReceiver;
    StartTransferRequestPtr mRequest;
    // Declared after mRequest and so destroyed before it, which cuts the connection before the
    // request itself is let go.
    QObject mContext;
    // Stays at -1 until the request completes; the test waits for a value of 0 or more.
    int mResult = -1;
};

// The sender killed and started again on its state folder: its earlier failure and the transfer
// it was running are listed as failed with their reasons, counted under Errors, and the cut-off
// one is offered again and arrives.
TEST_F(MonitorStandIn, ARestartedSenderListsItsFailuresAndRetrySendsTheCutOffOneAgain)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location sender = locationOf(pair.sender(), "Sender");
    const Location receiver = locationOf(pair.receiver(), "Receiver");
    monitor = TransfersMonitor::make();
    // The summary widget, transferActionAvailability and retryTransfers below are given no
    // monitor, so this test's monitor is installed as the shared one. That makes a second owner,
    // which the last line of the test releases.
    TransfersMonitor::sSingleton = monitor;
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));
    ASSERT_TRUE(monitor->monitorLocation(receiver.mId));
    // Both transfers carry the receiver's Location id, which ties them to that Location beyond the
    // address they were sent to.
    const std::map<std::string, std::string> userData = {
        {"recvLocationId", receiver.mId.toString().toStdString()}};

    TransferRequest missing;
    FileSrcData source;
    source.src = RemotePath("/data/no-such-file.bin");
    source.flags = FileSrcData::File;
    source.size = 1000;
    (*missing.mappings)[RemotePath("/data/copy.bin")] = source;
    missing.userData = userData;
    std::string error;
    const std::string failed = pair.start(missing, &error);
    ASSERT_FALSE(failed.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(failed) == monitor::Error; }));
    const std::string reason = monitor->transfer(failed)->errorMessage;

    // A real file: a re-send reads its source as a client's start does.
    transfer_test::writeFile(pair.senderRoot() + "/big.bin", 20 * 1000 * 1000, 7);
    // No size is given, unlike for the generated files, since the file exists. Its 20,000,000
    // bytes take about 20 seconds at 8000 kbit/s: long enough to be cut off in the middle, short
    // enough for the re-send to be waited for.
    TransferRequest slow;
    FileSrcData file;
    file.src = RemotePath("/data/big.bin");
    (*slow.mappings)[RemotePath("/data/big-copy.bin")] = file;
    slow.destinationRateKbps = 8000;
    slow.userData = userData;
    const std::string running = pair.start(slow, &error);
    ASSERT_FALSE(running.empty()) << error;
    ASSERT_TRUE(waitFor([&] {
        return monitor->transferStatus(running) == monitor::Sending && monitor->hasRecvTransfer(running);
    }));

    ASSERT_EQ(::kill(pair.sender().pid(), SIGKILL), 0);
    // Waiting for NotResponding before the restart shows that the monitor noticed the loss, so the
    // Error seen afterwards comes from the list of the restarted server.
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(running) == monitor::NotResponding; }));
    ASSERT_TRUE(pair.restartSender());
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(running) == monitor::Error; }, 30000))
        << monitor->transferStatus(running);
    EXPECT_EQ(monitor->transfer(running)->errorMessage, "The server stopped while the transfer ran.");
    // The earlier failure must come back from the state folder with the same reason, and must not
    // be given the text of the transfer that was cut off.
    EXPECT_EQ(monitor->transferStatus(failed), monitor::Error);
    EXPECT_EQ(monitor->transfer(failed)->errorMessage, reason);
    QTest::qWait(2500); // more polls: they stay listed
    EXPECT_TRUE(monitor->hasTransfer(failed));
    EXPECT_TRUE(monitor->hasTransfer(running));

    TransfersSummaryWidget summary;
    summary.refresh();
    // Two errors: the missing file and the cut-off transfer. The latter no longer counts as
    // active, although it was sending when last seen before the kill.
    EXPECT_EQ(summary.findChild<QLabel*>("errors")->text(), "2");
    EXPECT_EQ(summary.findChild<QLabel*>("active")->text(), "0");

    // Both failures are offered for retry, but only the cut-off one is retried below: the other
    // one's source file still does not exist.
    EXPECT_TRUE(transferActionAvailability({running}, OutgoingKind).canRetry);
    EXPECT_TRUE(transferActionAvailability({failed}, OutgoingKind).canRetry);
    RealResender resender(sender, receiver);
    // The resender is a local object, so the previous one is put back straight after the call.
    // retryTransfers must therefore reach the resender before it returns; only the request's
    // completion is waited for later.
    TransferResender* previous = Seam<TransferResender>::get();
    Seam<TransferResender>::install(&resender);
    retryTransfers({running});
    Seam<TransferResender>::install(previous);
    ASSERT_TRUE(waitFor([&] { return resender.result() >= 0; }, 60000));
    ASSERT_EQ(resender.result(), AsyncAPIRequest::Success) << resender.errorText().toStdString();
    const std::string again = resender.startedId();
    ASSERT_FALSE(again.empty());
    // A retry is a new transfer with an id of its own, and the failed one keeps its id.
    EXPECT_NE(again, running);
    monitor->watchTransfer(sender.mId, again);
    // The end is asked of the server itself first and then of the monitor, so a failure tells
    // which of the two did not get there.
    EXPECT_EQ(pair.waitForEnd(again, 60000), "complete");
    EXPECT_TRUE(waitFor([&] { return monitor->transferStatus(again) == monitor::Complete; }));
    // Gives up the second reference, so that the fixture's reset in TearDown lets go of the last
    // one this test holds.
    TransfersMonitor::sSingleton.reset();
}

// Three Locations point to one server. The two with the same address, port, login and identity are
// polled over one connection, and the third, which skips the identity check, gets its own.
TEST_F(MonitorStandIn, LocationsWithOneLoginShareAConnection)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location first = locationOf(pair.receiver(), "First");
    const Location second = locationOf(pair.receiver(), "Second");
    Location unchecked = remote("Unchecked", QString::fromStdString(pair.receiver().address()), pair.receiver().port(),
                                test_support::adminUser().name, test_support::adminUser().password);
    // The only setting meant to differ from the other two. It does so as long as locationOf turned
    // their check on, which it does for an address other than 127.0.0.1.
    unchecked.mVerifyHostIdentity = false;
    mModel->appendLocation(unchecked);
    monitor = TransfersMonitor::make();
    QSignalSpy added(monitor.get(), &TransfersMonitor::serverAddedToMonitor);
    ASSERT_TRUE(monitor->monitorLocation(first.mId));
    ASSERT_TRUE(monitor->monitorLocation(second.mId));
    // The signal counts Locations and not connections: two signals, but one entry in servers().
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(monitor->servers().size(), 1u) << "same address, port, login and identity";
    ASSERT_TRUE(monitor->monitorLocation(unchecked.mId));
    EXPECT_EQ(monitor->servers().size(), 2u) << "a connection opened with the identity check is not shared without it";

    monitor->stopMonitoringLocation(first.mId);
    // Still two: the shared connection is kept because the second Location uses it, next to the
    // unchecked one.
    EXPECT_EQ(monitor->servers().size(), 2u);
    EXPECT_TRUE(monitor->isMonitoring(second.mId));
    // The entry had been opened for the first Location. Its key is the same for both, but the
    // Location it names must now be the second.
    EXPECT_EQ(monitor->servers().at(monitor::makeMonitorId(second))->locationId, second.mId)
        << "rebuilt from the Location that is left";
}

// A Location moved to another server is watched there; a poll request that ends failed is
// reported by its address and its Location is no longer watched.
TEST_F(MonitorStandIn, RestartFollowsTheLocationAndReportsAServerItCannotMonitor)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location moved = locationOf(pair.sender(), "Moved");
    monitor = TransfersMonitor::make();
    QSignalSpy errors(monitor.get(), &TransfersMonitor::statusError);
    ASSERT_TRUE(monitor->monitorLocation(moved.mId));
    // The id is worked out from the Location's current settings, so it has to be taken before they
    // are changed; afterwards the old one could no longer be computed from the model.
    const monitor::MonitorId atSender = monitor::makeMonitorId(*mModel->findById(moved.mId));

    // Listed only to lend its address, port and identity. It is never monitored, so the servers()
    // entry found below belongs to the moved Location.
    const Location target = locationOf(pair.receiver(), "Target");
    // Looked up only after Target has been appended, so the model's list does not change between
    // taking this pointer and using it. The changes go to the model's own entry, where
    // restartLocation can find them by id.
    Location* location = mModel->findById(moved.mId);
    location->mAddress = target.mAddress;
    location->mApiControlPort = target.mApiControlPort;
    location->mVerifyHostIdentity = target.mVerifyHostIdentity;
    location->mHostIdentity = target.mHostIdentity;
    monitor->restartLocation(moved.mId);
    const monitor::MonitorId atReceiver = monitor::makeMonitorId(*location);
    ASSERT_NE(atReceiver, atSender);
    // The old entry has to go, not just be joined by the new one, or the server left behind would
    // go on being polled.
    EXPECT_EQ(monitor->servers().count(atSender), 0u);
    ASSERT_EQ(monitor->servers().count(atReceiver), 1u);
    EXPECT_TRUE(monitor->isMonitoring(moved.mId));

    // The poll request retries for ever; should it end failed all the same, the user hears of it.
    monitor->onServerFinished(atReceiver, AsyncAPIRequest::Failed);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().at(0).value<StatusMessage>().text.toStdString(),
              "Could not monitor server: " + pair.receiver().address() + ":" + std::to_string(pair.receiver().port()));
    // The failed server was the only one, so the map is empty, and the Location is no longer
    // counted as monitored.
    EXPECT_TRUE(monitor->servers().empty());
    EXPECT_FALSE(monitor->isMonitoring(moved.mId));
}

// The owner deletes a folder link while its holder watches a transfer started through it. The
// server ends that transfer and answers the link's login no more: the row ends as failed with the
// server's reason instead of staying in progress as it was last read.
TEST_F(MonitorStandIn, ATransferThroughADeletedLinkEndsWithTheServersReason)
{
    using namespace zx::velmorant;
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    std::filesystem::create_directories(pair.senderRoot() + "/shared");
    transfer_test::writeFile(pair.senderRoot() + "/shared/big", 4 << 20, 1);
    APIResponse r;
    const std::string path = "/data/shared";
    const uint64_t listAndDownload = 0x20000006 | 0x1801FFE0;
    // Created by the admin for the folder as the admin sees it, /data/shared. The token in the
    // answer is the only login the link's holder uses at the sender.
    ASSERT_TRUE(pair.senderApi().createAPIToken(&path, nullptr, nullptr, nullptr, &listAndDownload, &r)) << r.message;
    const std::string token(r.returnValue.child("token").asString());
    // A second connection, logged in with the token, so that the transfer is started by the link
    // and not by the admin.
    SharedApi link = pair.sender().connect();
    ASSERT_TRUE(link->loginWithToken(token, nullptr, nullptr, &r)) << r.message;

    // The holder's transfer of the shared file to the receiver, at 32 kB/s.
    ASSERT_TRUE(pair.receiverApi().getServerInfo(&r));
    ServerInfo receiver;
    readServerInfo(r.returnValue, receiver);
    const uint16_t port = receiver.receiverPort;
    const bool authenticate = true;
    // 256 kbit/s are 32,000 bytes a second. The 4 << 20 = 4,194,304 bytes therefore take about 131
    // seconds, and the link is deleted long before that.
    const SendRate rate(256);
    // Three steps in a fixed order: the destination and the manifest each answer with an id, and
    // sendCreateTransfer needs both. The port and public key come from the receiver's own server
    // info.
    ASSERT_TRUE(link->sendCreateDestination(pair.receiver().address(), &rate, &port, &authenticate,
                                            &receiver.publicKey, nullptr, nullptr, &r))
        << r.message;
    const std::string destinationId(r.returnValue.child("destinationId").asString());
    auto mappings = std::make_shared<FileDestMapping>();
    FileSrcData source;
    // Through the link the folder is addressed by its own name, /shared, and not by the
    // /data/shared path the link was made for.
    source.src = RemotePath("/shared/big");
    (*mappings)[RemotePath("/data/through-link/big")] = source;
    const CopyLinksFlags links = 1;
    ASSERT_TRUE(link->sendCreateManifest(mappings, &links, &r)) << r.message;
    const std::string manifestId(r.returnValue.child("manifestId").asString());
    const std::string user = test_support::adminUser().name;
    const std::string password = test_support::adminUser().password;
    ASSERT_TRUE(link->sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, nullptr, nullptr, &user, nullptr,
                                         &password, nullptr, nullptr, nullptr, &r))
        << r.message;
    const std::string id(r.returnValue.child("transferId").asString());

    makeModel();
    Location holder = remote("Link", QString::fromStdString(pair.sender().address()), pair.sender().port());
    // A login by token: the first argument is true here, where logins by user name pass false, and
    // the token stands in the place of the name. This is the only Location monitored, so the
    // monitor depends wholly on a login that is about to end.
    holder.mLogin = LoginCredentials(true, token, "", QByteArray());
    holder.mVerifyHostIdentity = false;
    mModel->appendLocation(holder);
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(holder.mId));
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(id) == monitor::Sending; }));

    ASSERT_TRUE(pair.senderApi().deleteAPIToken(token));
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(id) == monitor::Error; }, 30000))
        << "status " << int(monitor->transferStatus(id));
    const std::string reason = monitor->transfer(id)->errorMessage;
    // Only the word "link" is looked for, so the rest of the sentence may change. It is enough to
    // tell this reason from a plain loss of connection.
    EXPECT_NE(reason.find("link"), std::string::npos) << reason;
    // A row left as last read would still show the speed it was sending at; once ended it must
    // show none.
    EXPECT_EQ(monitor->transfer(id)->metrics.currentRate, 0.0);
}

// Cancels one running transfer and deletes another. Both announce the status from before the
// command at once, while the server's side of it is seen only through later polls.
TEST_F(MonitorStandIn, CancelAndActiveDelete)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location sender = locationOf(pair.sender(), "Sender");
    monitor = TransfersMonitor::make();
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));
    QSignalSpy canceled(monitor.get(), &TransfersMonitor::transferCanceled);
    QSignalSpy deleted(monitor.get(), &TransfersMonitor::transferDeleted);

    std::string error;
    const std::string first = pair.start(generated(400 * 1000 * 1000, 8000), &error);
    ASSERT_FALSE(first.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(first) == monitor::Sending; }));
    monitor->cancelTransfer(first);
    // Checked without a wait: the signal has been emitted by the time cancelTransfer returns.
    ASSERT_EQ(canceled.count(), 1);
    EXPECT_EQ(canceled[0][1].value<monitor::Status>(), monitor::Sending) << "the status before the command";
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(first) == monitor::Error; }));
    // A canceled transfer ends with the same status as a failed one, Error. Only
    // cancellationMessage within its error text tells the two apart.
    EXPECT_NE(monitor->transfer(first)->errorMessage.find(cancellationMessage), std::string::npos);
    // The transfer has already ended, so this command must not announce another cancellation.
    monitor->suspendTransfer(first);
    EXPECT_EQ(canceled.count(), 1);

    const std::string second = pair.start(generated(400 * 1000 * 1000, 8000), &error);
    ASSERT_FALSE(second.empty()) << error;
    ASSERT_TRUE(waitFor([&] { return monitor->transferStatus(second) == monitor::Sending; }));
    monitor->deleteTransfer(second);
    EXPECT_FALSE(monitor->hasTransfer(second)) << "hidden at once";
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted[0][1].value<monitor::Status>(), monitor::Sending);
    EXPECT_EQ(deleted[0][2].toUuid(), sender.mId) << "the Locations are taken before the transfer is withdrawn";
    // A failed lookup at the server itself proves the deletion; hasTransfer could not, since it
    // has been false from the moment of the command.
    ASSERT_TRUE(waitFor([&] {
        zx::velmorant::APIResponse response;
        return !pair.senderApi().sendGetTransfer(second, nullptr, &response);
    })) << "suspended, then deleted once a poll showed it inactive";
    // Further polls must not bring the hidden row back.
    QTest::qWait(2500);
    EXPECT_FALSE(monitor->hasTransfer(second));
}

// Deleting an outgoing and an incoming transfer and dropping a server's rows never wait for a
// merge: with a merge held (and its lock with it), each returns, the deleted rows are gone at
// once, and after the merge the dropped server's rows are gone too. Had a command waited for the
// merge, the merge would be let go only after a long timeout.
TEST_F(MonitorStandIn, CommandsNeverWaitForAMerge)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    makeModel();
    const Location sender = locationOf(pair.sender(), "Sender");
    const Location receiver = locationOf(pair.receiver(), "Receiver");
    monitor = TransfersMonitor::make();
    // Arms the hook for one merge. The exchange takes the flag back as it reads it, so merges
    // before it is set, and those after the held one, pass straight through.
    std::atomic<bool> hold = false;
    std::atomic<bool> heldTooLong = false;
    QSemaphore merging;
    QSemaphore goOn;
    // Set before any server is monitored, so it is in place for the first poll. It blocks
    // whichever thread runs the merge while the test's thread goes on with its commands.
    monitor->setBeforePublishHook([&] {
        if (!hold.exchange(false))
            return;
        // Tells the test that the merge is now held. The test then issues its commands and
        // releases goOn. Were one of them to wait for the merge, goOn would never be released in
        // time, tryAcquire would give up after 30,000 ms and return false, and heldTooLong would
        // be set.
        merging.release();
        heldTooLong = !goOn.tryAcquire(1, 30000);
    });
    ASSERT_TRUE(monitor->monitorLocation(sender.mId));
    ASSERT_TRUE(monitor->monitorLocation(receiver.mId));

    std::string error;
    // Both transfers go from the sender to the receiver. The names say which row is deleted later:
    // the outgoing one of the first, the incoming one of the second.
    const std::string out = pair.start(generated(400 * 1000 * 1000, 8000), &error);
    ASSERT_FALSE(out.empty()) << error;
    const std::string in = pair.start(generated(400 * 1000 * 1000, 8000), &error);
    ASSERT_FALSE(in.empty()) << error;
    ASSERT_TRUE(waitFor([&] {
        return monitor->transferStatus(out) == monitor::Sending && monitor->transferStatus(in) == monitor::Sending
            && monitor->recvTransferStatus(in) == monitor::Receiving && monitor->hasRecvTransfer(out);
    }));

    hold = true;
    // tryAcquire does not block here; waitFor repeats it until the hook has released the
    // semaphore.
    ASSERT_TRUE(waitFor([&] { return merging.tryAcquire(); })) << "the next poll's merge is held";
    monitor->deleteTransfer(out);
    EXPECT_FALSE(monitor->hasTransfer(out)) << "hidden at once";
    monitor->deleteRecvTransfer(in);
    EXPECT_FALSE(monitor->hasRecvTransfer(in)) << "hidden at once";
    // The published list has to leave the row out as well, although no merge can have rebuilt it
    // since the deletion.
    const auto listed = monitor->transfers();
    EXPECT_EQ(std::count_if(listed->begin(), listed->end(), [&](const auto& t) { return t->transferId == out; }), 0);
    EXPECT_TRUE(monitor->stopMonitoringLocation(receiver.mId));
    // Released only after each of the commands has returned, which is what makes heldTooLong a
    // proof that none of them waited.
    goOn.release();

    ASSERT_TRUE(waitFor([&] { return monitor->recvTransfers()->empty(); })) << "the receiver's rows go";
    EXPECT_FALSE(heldTooLong) << "a command waited for the merge";
    EXPECT_FALSE(monitor->hasTransfer(out));
    EXPECT_TRUE(monitor->hasTransfer(in)) << "only the incoming side of it was deleted";
    // The held merge was already under way when the row was deleted, so publishing its result must
    // not bring the row back.
    const auto after = monitor->transfers();
    EXPECT_EQ(std::count_if(after->begin(), after->end(), [&](const auto& t) { return t->transferId == out; }), 0);
    ASSERT_TRUE(waitFor([&] {
        zx::velmorant::APIResponse response;
        return !pair.senderApi().sendGetTransfer(out, nullptr, &response);
    })) << "suspended, then deleted once a poll showed it inactive";
}

// Three commands are queued on a connection that has just been lost. The first is tried, fails and
// goes back to the front marked as retried, and the other two keep their places behind it.
TEST(TransferCommands, ALostConnectionKeepsTheCommandsQueued)
{
    test_support::StandInServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const LoginCredentials login(false, test_support::adminUser().name, "",
                                 PrivateString::encryptString(test_support::adminUser().password));
    auto request = makeTransferCommandRequest(server.address(), server.port(), login, std::string(),
                                              zx::velmorant::CertificateCheck::Skip);
    request->startOnce();
    // The server is stopped only once the connection stands, so that the commands meet a lost
    // connection and not one that never opened.
    ASSERT_TRUE(waitFor([&] { return request->isConnected(); }));
    server.stop();
    // The ids are made up, which does no harm: the server is gone, and only the queue is looked
    // at.
    request->failTransfer("a");
    request->suspendTransfer("b");
    request->deleteTransfer("c");
    // front() needs a queue that is not empty, and the retried mark shows that the first command
    // has really been tried and put back.
    ASSERT_TRUE(waitFor([&] {
        const auto queued = request->queuedCommands();
        return !queued.empty() && queued.front().retried;
    }));
    const auto queued = request->queuedCommands();
    ASSERT_EQ(queued.size(), 3u) << "the failed command once more, the untried ones after it";
    EXPECT_EQ(queued[0].code, TransferCommandRequest::SendFail);
    EXPECT_EQ(queued[1].code, TransferCommandRequest::SendSuspend);
    EXPECT_EQ(queued[2].transferId, "c");
    // There is no fixture to clean up after a plain TEST, so the request is let go and the threads
    // are waited for here, in the same order as in MonitorStandIn::TearDown.
    request.reset();
    AsyncAPIRequest::stopAllAndWait();
}

// Goes through the outcomes of pushTransport on one destination: passed over for a peer whose API
// is too old, passed over when nothing would change, applied, and refused with a note to the user.
TEST(TransferCommands, TransportPushRules)
{
    TransferPair pair;
    ASSERT_TRUE(pair.ready());
    TransferRequest request;
    FileSrcData source;
    source.src = RemotePath("/data/veltest.tmp");
    source.flags = FileSrcData::File;
    source.size = 1000;
    (*request.mappings)[RemotePath("/data/small.bin")] = source;
    request.flags = 2;
    std::string error;
    const std::string id = pair.start(request, &error);
    ASSERT_FALSE(id.empty()) << error;
    std::string destinationId;
    // The transport belongs to the destination and not to the transfer, so the transfer is started
    // only to get a destination, whose id is read from its item.
    pair.sendItem(id).returnValue.get("destinationId", destinationId);
    ASSERT_FALSE(destinationId.empty());
    // Asks the sender directly, apart from the commands request under test. An empty string means
    // that no transport is set or that the destination could not be read.
    const auto destinationTransport = [&] {
        zx::velmorant::APIResponse response;
        std::string transport;
        if (pair.senderApi().sendGetDestination(destinationId, &response)) {
            if (const qv::JsonNode* defaults = response.returnValue.childByKey("transferDefaults"))
                defaults->get("transport", transport);
        }
        return transport;
    };
    const std::string before = destinationTransport();

    const LoginCredentials login(false, test_support::adminUser().name, "",
                                 PrivateString::encryptString(test_support::adminUser().password));
    // Connected to the sender, which keeps the destination; the push structs below describe the
    // peer at the other end.
    auto commands = makeTransferCommandRequest(pair.sender().address(), pair.sender().port(), login, std::string(),
                                               zx::velmorant::CertificateCheck::Skip);
    // The notes come on the request's thread: kept under a lock of the test's own.
    std::mutex notesLock;
    QStringList notes;
    QObject::connect(commands.get(), &TransferCommandRequest::transportPushNote, commands.get(),
                     [&](const QString& note) {
                         std::lock_guard<std::mutex> guard(notesLock);
                         notes.append(note);
                     },
                     Qt::DirectConnection);
    // Returns a copy and leaves the list as it is, so a note that ended a wait is still there for
    // the next call.
    const auto takeNotes = [&] {
        std::lock_guard<std::mutex> guard(notesLock);
        return notes;
    };
    commands->startOnce();

    // One struct serves for all the pushes, so a field that is not set again keeps its value from
    // the push before.
    TransferCommandRequest::TransportPush push;
    push.locationName = "Receiver";
    push.address = pair.receiver().address();
    push.port = pair.receiver().port();
    push.identity = pair.receiver().certificatePem();
    push.transport = "tcp";
    push.apiVersion = 45; // predates "tcp"
    commands->pushTransport(destinationId, push);
    push.transport = "";
    push.apiVersion = 60; // "udp" over an empty default: nothing to send
    commands->pushTransport(destinationId, push);
    push.transport = "tcp"; // the receiver's TCP data port is its receive port: applied
    commands->pushTransport(destinationId, push);
    // Of the three pushes only the last can lead to "tcp", so this wait ends with that one. None
    // of the three may have left a note by then.
    ASSERT_TRUE(waitFor([&] { return destinationTransport() == "tcp"; }));
    EXPECT_TRUE(takeNotes().isEmpty());
    // Shows that the push made the change and the destination was not on "tcp" from the start.
    EXPECT_NE(before, "tcp");

    // A peer whose TCP data port is not the destination's port: stays on QUIC and says why.
    push.address = pair.sender().address();
    push.port = pair.sender().port();
    // The stored certificate is the receiver's and does not fit the sender, which now plays the
    // peer, so it is cleared and the check is skipped.
    push.identity.clear();
    push.check = zx::velmorant::CertificateCheck::Skip;
    commands->pushTransport(destinationId, push);
    ASSERT_TRUE(waitFor([&] { return !takeNotes().isEmpty(); }));
    const QString note = takeNotes().first();
    // Only the beginning is compared, since a port number follows. The name is still "Receiver"
    // because locationName was not changed with the address.
    EXPECT_TRUE(note.startsWith("\"Receiver\" listens for TCP transfers on port")) << note.toStdString();
    // The destination stood on "tcp" from the third push, so a refused push does more than leave
    // things alone: it sets the transport back to "udp".
    ASSERT_TRUE(waitFor([&] { return destinationTransport() == "udp"; }));
    commands.reset();
    AsyncAPIRequest::stopAllAndWait();
}
