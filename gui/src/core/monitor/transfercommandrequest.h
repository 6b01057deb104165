#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/ownercalls.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs the transfer commands of one monitored server connection in the order given, on its
// own thread and connection, so that the GUI never waits for a server.
class TransferCommandRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    enum Code {
        SendSuspend = 1,
        SendResume = 2,
        SendDelete = 3,
        SendFail = 4,
        SendRateMax = 5,
        SendUrgency = 6,
        TransportPushCommand = 7,
        RecvDelete = 8,
        RecvSuspend = 9,
        RecvResume = 10,
    };

    struct TransportPush {
        std::string transport; // empty means "udp"
        int32_t apiVersion = 0;
        QString locationName;
        std::string address;
        std::string identity;
        zx::velmorant::CertificateCheck check = zx::velmorant::CertificateCheck::Verify;
        uint16_t port = 0;
    };

    struct Command {
        int32_t code = 0;
        std::string transferId; // the destination id for a transport push
        double sendRateMax = 0;
        std::string urgency;
        TransportPush push;
        bool retried = false;
    };

    TransferCommandRequest(const std::string& host, uint16_t port, const LoginCredentials& credentials,
                           const std::string& identity, zx::velmorant::CertificateCheck check);

    void suspendTransfer(const std::string& transferId);
    void resumeTransfer(const std::string& transferId);
    void deleteTransfer(const std::string& transferId);
    void failTransfer(const std::string& transferId);
    void setSendRateMax(const std::string& transferId, double sendRateMax);
    void setUrgency(const std::string& transferId, const std::string& urgency);
    void pushTransport(const std::string& destinationId, const TransportPush& push);
    void deleteRecvTransfer(const std::string& transferId);
    void suspendRecvTransfer(const std::string& transferId);
    void resumeRecvTransfer(const std::string& transferId);

    void stop() override;

    // The commands not yet taken by a cycle, oldest first.
    std::vector<Command> queuedCommands();

signals:
    void transportPushNote(QString note);

protected:
    void request(zx::velmorant::API& api) override;

private:
    void enqueue(Command command);
    void run(zx::velmorant::API& api, const Command& command);
    void runTransportPush(zx::velmorant::API& api, const std::string& destinationId, const TransportPush& push);
    uint16_t askTcpDataPort(const TransportPush& push);
    void requeueFront(std::vector<Command> commands);

    std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<Command> mCommands;
    // Signals emitted by the request's thread, handed to the thread that made it.
    OwnerCalls mToOwner;
};

std::shared_ptr<TransferCommandRequest> makeTransferCommandRequest(const std::string& host, uint16_t port,
                                                                   const LoginCredentials& credentials,
                                                                   const std::string& identity,
                                                                   zx::velmorant::CertificateCheck check);
