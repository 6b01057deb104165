#pragma once

#include "core/values/filesdata.h"
#include "core/common/asyncapirequest.h"
#include "core/common/ownercalls.h"
#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/values/statusmessage.h"

#include "apiclient/FileSrcData.h"
#include "apiclient/TransferIds.h"

#include <boost/filesystem/path.hpp>

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class JsonNode;
}

// Starts one transfer from a sending Location to a receiving one. The base connects and logs in
// to the sender; the body opens a second connection to the receiver for its information, login,
// receive port and target folder, then creates a destination, a manifest and the transfer on the
// sender. Filled by exactly one setter on the GUI thread, run once, read after completed().
class StartTransferRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    // The sender's connection data: display name, address, API port, login and identity check.
    StartTransferRequest(std::string name, std::string host, uint16_t port, const LoginCredentials& credentials,
                         std::string identity, zx::velmorant::CertificateCheck check);

    // Files dropped from one panel onto the other.
    void setTransfer(const Location::ID& sourceId, const Location::ID& destinationId, const QList<FilesData>& files,
                     const QString& exclusions, const QString& inclusions,
                     const boost::filesystem::path& destinationFolder, const boost::filesystem::path& targetFolder,
                     int symlinkOptions, int transferFlags, const std::map<std::string, QString>& userData);
    // A watch-folder leg with its ready file set.
    void setWatchFolderTransfer(const Location::ID& sourceId, const Location::ID& destinationId,
                                const zx::velmorant::FileDestMappingRef& mappings,
                                const boost::filesystem::path& folder, int symlinkOptions, int transferFlags,
                                const std::map<std::string, QString>& userData, const QString& urgency);
    // A download from a shared link: the sender already holds the manifest.
    void setDownloadFromLink(const Location::ID& sourceId, const Location::ID& destinationId,
                             const boost::filesystem::path& targetFolder,
                             const std::map<std::string, QString>& userData);
    // Generated test files; flags bit 0 reads, bit 1 writes.
    void setTestTransfer(const Location::ID& sourceId, const Location::ID& destinationId,
                         const QList<FilesData>& files, const boost::filesystem::path& destinationFolder, int flags,
                         const std::map<std::string, QString>& userData);
    // The same files again, over the record's manifest.
    void setResend(const std::shared_ptr<monitor::Transfer>& transfer, const Location::ID& sourceId,
                   const Location::ID& destinationId);

    // One of urgencyNames(); set before the start. Other texts leave the default ("medium").
    void setUrgency(const QString& urgency);

    // Read on the GUI thread after completed().
    virtual bool result(std::string& transferId) const;
    QString errorText() const { return mErrorText; }
    bool buffersOk() const { return mBuffersOk; }
    QString bufferWarning() const { return mBufferWarning; }
    QString transportNotice() const { return mTransportNotice; }
    Location::ID sourceId() const { return mSourceId; }
    Location::ID destinationId() const { return mDestinationId; }
    bool isFromLink() const { return mFromLink; }
    // The start failed because this machine holds no live registration at the sender.
    bool reverseDialUnregistered() const { return mReverseDialUnregistered; }
    // The token session the login to the sender obtained (token logins).
    const std::string& tokenSession() const { return mTokenSession; }
    QString transferName() const;
    QString transferDescription() const;
    const std::map<std::string, std::string>& userData() const { return mUserData; }

    // Groups the paths that differ only in letter case (groups in the order of their lower-case
    // form) and writes what it found to the debug output.
    static std::vector<std::vector<std::string>> findAndLogWindowsDuplicates(std::vector<std::string> paths);

    // At most this many files of a manifest are checked for case-only duplicates: the check is
    // only a warning, and a bounded list keeps a start of millions of files small and quick.
    static constexpr uint64_t sDuplicateCheckLimit = 100000;

signals:
    // Comes on the thread that made the request.
    void windowsFileDuplicate(StatusMessage msg);

protected:
    // What the receiver said about itself before the login there.
    struct ReceiverInfo {
        std::vector<uint16_t> ports{8886};
        std::string publicKey;
        std::string serverId;
        uint16_t tcpDataPort = 0;
        uint32_t apiVersion = 0;
        bool smallRecvBuffer = false;
    };
    // One destination as the sender made it.
    struct DestinationState {
        std::string id;
        std::string transport;
        bool registered = false;
        uint64_t sendBufferSize = 0;
    };

    void request(zx::velmorant::API& api) override;

    // The steps both bodies share; each false ends the body, mErrorText then says why (or is
    // empty for a transport failure, which throws).
    bool prepare(zx::velmorant::API& api);
    uint16_t receiverPort();
    bool createDestination(zx::velmorant::API& api, uint16_t port, DestinationState& destination);
    void checkTransport(zx::velmorant::API& api, const DestinationState& destination, uint16_t port);
    bool waitForRegistration(zx::velmorant::API& api, const DestinationState& destination);
    void noteSendBuffer(const DestinationState& destination);
    bool waitForManifest(zx::velmorant::API& api, const zx::velmorant::ManifestId& manifestId, uint64_t& totalFiles);
    void setNotification(zx::velmorant::API& api, const zx::velmorant::ManifestId& manifestId, uint64_t totalFiles);
    void addUserData();
    bool prepareTargetFolder(std::string& target);
    bool createTransfer(zx::velmorant::API& api, const DestinationState& destination,
                        const zx::velmorant::ManifestId& manifestId, const std::string& target);
    void postUserData(zx::velmorant::API& api);
    void closeReceiver();

    bool hasMappings() const { return mMappings && !mMappings->empty(); }
    // The set to send, built from the dropped entries.
    zx::velmorant::FileDestMappingRef buildFileSet() const;
    // Emits windowsFileDuplicate once when paths hold a case-only duplicate.
    void reportDuplicates(std::vector<std::string> paths);

    bool mSuccess = false;
    std::string mTransferId;
    QString mErrorText;
    Location::ID mSourceId;
    Location::ID mDestinationId;
    Location mSource;
    Location mDestination;
    bool mDisableReads = false;
    bool mDisableWrites = false;
    bool mDisableCheckpoints = false;
    int32_t mSymlinkOptions = 1;
    int32_t mManifestFlags = 0;
    int32_t mTransferFlags = 0;
    boost::filesystem::path mDestinationFolder;
    QList<FilesData> mFiles;
    std::vector<std::string> mExclusions;
    std::vector<std::string> mInclusions;
    zx::velmorant::FileDestMappingRef mMappings;
    std::map<std::string, std::string> mUserData;
    std::string mUrgency = "medium";
    bool mFromLink = false;
    boost::filesystem::path mTargetFolder;
    bool mBuffersOk = true;
    QString mBufferWarning;
    QString mTransportNotice;
    bool mReverseDialUnregistered = false;
    bool mReuseManifest = false;
    bool mTestTransfer = false;
    std::shared_ptr<monitor::Transfer> mTransfer = std::make_shared<monitor::Transfer>();

    // Known only while the body runs.
    zx::velmorant::SharedApi mReceiver;
    ReceiverInfo mReceiverInfo;
    int32_t mSendApiVersion = 0;
    std::string mSendServerId;
    bool mReverse = false;
    bool mSenderIsThisMachine = false;
    QString mReceiverOwner;

private:
    void takeLocations(const Location::ID& sourceId, const Location::ID& destinationId);
    void takeSwitches();
    void takeUserData(const std::map<std::string, QString>& userData);
    bool openReceiver();
    bool readReceiverInfo(const qv::JsonNode& info);
    bool logInToReceiver();
    bool readSenderInfo(zx::velmorant::API& api);
    bool findManifest(zx::velmorant::API& api, zx::velmorant::ManifestId& manifestId);
    void checkDuplicates(zx::velmorant::API& api, const zx::velmorant::ManifestId& manifestId);
    // The receiver's login for the sender: a receive token for a link's server, else the
    // destination's own login.
    bool needsReceiveToken() const;
    bool makeReceiveToken(const std::string& target, std::string& token);

    // Carries the warning to the owner's thread, where it is emitted.
    OwnerCalls mOwnerCalls;
};

using StartTransferRequestPtr = std::shared_ptr<StartTransferRequest>;

// A new request for the sending Location, owned as AsyncAPIRequest::Deleter expects.
StartTransferRequestPtr makeStartTransferRequest(const Location& source);
// The same under another display name.
StartTransferRequestPtr makeStartTransferRequest(const Location& source, const QString& name);
