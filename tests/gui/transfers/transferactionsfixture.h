/*
 * Gives tests of transfer actions three Locations, a monitor singleton that polls the first of
 * them, and recorders in place of the real folder opener and resender. A test builds records with
 * outgoing() or incoming(), delivers them through poll(), triggers an action, then reads queued(),
 * mOpened, mResent or mDownloadRequests. The singleton and the two seams are shared by the whole
 * process, so a derived fixture that overrides SetUp or TearDown has to call the versions here.
 */
#pragma once

#include "gui/locations/locationfixture.h"

#include "core/common/asyncapirequest.h"
#include "core/common/seam.h"
#include "core/monitor/monitorid.h"
#include "core/monitor/transfersmonitor.h"
#include "core/transfers/folderopener.h"
#include "core/transfers/transferresender.h"

#include <QUrl>

#include <memory>
#include <string>
#include <vector>

// A monitor that polls one sending Location (on a port where nothing listens, so every command it
// is given stays in its queue for the test to read) and is fed poll results directly. Folder
// openings and re-sends are recorded instead of done.
class TransferActionsFixture : public LocationModelFixture, public FolderOpener, public TransferResender {
protected:
    using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
    using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;

    void SetUp() override
    {
        LocationModelFixture::SetUp();
        makeModel();
        Location sender = remote("Sender", "127.0.0.1", kClosedPort, "alice", "pw");
        mModel->appendLocation(sender);
        mSender = sender.mId;
        Location receiver = remote("Receiver", "127.0.0.1", 9, "bob", "pw");
        mModel->appendLocation(receiver);
        mReceiver = receiver.mId;
        Location token = remote("Token", "127.0.0.1", 9, "TOKEN", "");
        token.mLogin = LoginCredentials(true, "alice", "session", QByteArray());
        mModel->appendLocation(token);
        mTokenSender = token.mId;

        TransfersMonitor::sSingleton = TransfersMonitor::make();
        // Only the id is passed, so the sender has to be in the location model before this call.
        ASSERT_TRUE(monitor().monitorLocation(mSender));
        // Computed from the same Location that was appended, so poll(), queued() and the record
        // builders all name the sender's connection.
        mKey = monitor::makeMonitorId(sender);
        // The installed implementations are saved before they are replaced. The other way round
        // the saved pointers would be this fixture, and TearDown would leave them dangling for the
        // next test.
        mPreviousOpener = Seam<FolderOpener>::get();
        mPreviousResender = Seam<TransferResender>::get();
        Seam<FolderOpener>::install(this);
        Seam<TransferResender>::install(this);
    }

    // Puts the earlier seams back while this object still exists, then drops the monitor and waits
    // for the requests to stop before the base fixture takes its own state down.
    void TearDown() override
    {
        Seam<FolderOpener>::install(mPreviousOpener);
        Seam<TransferResender>::install(mPreviousResender);
        TransfersMonitor::sSingleton.reset();
        AsyncAPIRequest::stopAllAndWait();
        LocationModelFixture::TearDown();
    }

    void openFolder(const QUrl& url) override { mOpened.push_back(url); }
    void resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer) override
    {
        mResent.push_back(transfer->transferId);
    }
    // The caller gets false each time, so the counter is what shows that the request arrived.
    bool downloadSharedFiles() override
    {
        ++mDownloadRequests;
        return false;
    }

    // Dereferences the singleton unchecked, so it can be used only between SetUp and TearDown.
    static TransfersMonitor& monitor() { return *TransfersMonitor::sSingleton; }

    // An outgoing record reported through the sending Location's connection, owned by its login.
    std::shared_ptr<monitor::Transfer> outgoing(const std::string& id, monitor::Status status) const
    {
        auto t = std::make_shared<monitor::Transfer>();
        t->transferId = id;
        t->status = status;
        t->owner = "alice";
        t->totalBytes = 100;
        // Must equal the key that poll() passes to the monitor and queued() looks up, or the
        // record would not belong to the polled connection.
        t->reportingServer.monitorId = mKey;
        t->reportingServer.locationId = mSender;
        t->reportingServer.userName = "alice";
        t->reportingServer.apiVersion = 40;
        // The name equals the id, so outgoing("t1", ...) is also named "t1". The receiver's id is
        // stored in QUuid::toString() form, with braces.
        t->userData = {{"name", id}, {"recvLocationId", mReceiver.toString().toStdString()}};
        return t;
    }

    // Sets no owner, size, user name or userData, unlike outgoing(); those stay at their defaults.
    std::shared_ptr<monitor::RecvTransfer> incoming(const std::string& id, monitor::Status status) const
    {
        auto t = std::make_shared<monitor::RecvTransfer>();
        t->transferId = id;
        t->status = status;
        t->reportingServer.monitorId = mKey;
        t->reportingServer.locationId = mSender;
        return t;
    }

    // Leaving out the second argument delivers an empty incoming list.
    void poll(Rows out, RecvRows in = {})
    {
        monitor().onTransfersUpdate(mKey, std::make_shared<Rows>(std::move(out)),
                                    std::make_shared<RecvRows>(std::move(in)));
    }

    // (command code, transfer id) of every command queued so far, oldest first.
    std::vector<std::pair<int, std::string>> queued() const
    {
        std::vector<std::pair<int, std::string>> commands;
        // A key without a queue gives an empty result, just like a queue that holds no commands.
        if (TransferCommandRequest* queue = monitor().commandQueue(mKey)) {
            for (const auto& command : queue->queuedCommands())
                commands.emplace_back(command.code, command.transferId);
        }
        return commands;
    }

    static constexpr uint16_t kClosedPort = 9;
    QUuid mSender;
    QUuid mReceiver;
    QUuid mTokenSender;
    monitor::MonitorId mKey = 0;
    std::vector<QUrl> mOpened;
    std::vector<std::string> mResent;
    int mDownloadRequests = 0;
    FolderOpener* mPreviousOpener = nullptr;
    TransferResender* mPreviousResender = nullptr;
};
