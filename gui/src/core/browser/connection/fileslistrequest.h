#pragma once

#include "apiclient/API.h"
#include "arch/JsonNode.h"
#include "core/common/handover.h"
#include "core/common/ownercalls.h"
#include "core/values/logincredentials.h"

#include <QString>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Lists given paths on one Location with their checksums, on a thread and connection of its
// own, and can store one user-data value on a server object afterwards. Each job slot holds at
// most one job; a newer job replaces one not yet taken. Every outcome is one resultAvailable.
// The request deletes itself once its thread has finished.
class FilesListRequest : public QThread {
    Q_OBJECT
public:
    FilesListRequest(std::string host, uint16_t port, const LoginCredentials& credentials, std::string identity,
                     zx::velmorant::CertificateCheck check);
    ~FilesListRequest() override;

    void requestListing(const std::vector<std::string>& paths, bool statOnly, const std::string& calculateHashType,
                        int command);
    void requestUserDataUpdate(const std::string& id, const std::string& key, const std::string& value);
    // Ends the worker without waiting; the thread then deletes the request.
    void stop();

signals:
    void resultAvailable(bool success, int command, QString message, std::shared_ptr<qv::JsonNode> node);

protected:
    void run() override;

private:
    struct ListingJob {
        std::vector<std::string> pathList;
        bool statOnly = true;
        std::string calculateHashType;
        int command = 0;
    };
    struct UserDataJob {
        std::string id;
        std::string key;
        std::string value;
    };

    // False when the worker should end.
    bool takeJobs(ListingJob& listing, UserDataJob& userData);
    void runJobs(zx::velmorant::API& api, const ListingJob& listing, const UserDataJob& userData);
    // Connects, logs in and checks the server; the failure text, or empty when ready.
    std::string open(zx::velmorant::API& api);
    std::string checkServer(zx::velmorant::API& api);
    void list(zx::velmorant::API& api, const ListingJob& job);
    void fail(int command, const QString& message);

    ListingJob mListing;
    UserDataJob mUserData;
    std::mutex mMutex;
    std::condition_variable mWake;

    const std::string mHost;
    const uint16_t mPort;
    const LoginCredentials mCredentials;
    const std::string mIdentity;
    const zx::velmorant::CertificateCheck mCheck;
    // Published as the thread ends, received before what it left is destroyed.
    HandOver mEnd;

    // The signals and the end, handed to the thread that made this object.
    OwnerCalls mToOwner;
};
