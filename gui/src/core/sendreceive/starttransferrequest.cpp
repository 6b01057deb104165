/*
 * Runs the start of one transfer as a single sequential body that talks to two servers: the
 * sender, through the API handed in by the base class, and the receiver, through a second
 * connection it opens itself. A setter first fills the members with copies of the locations,
 * switches and user data, and the body then reads only those. What the receiver reports about
 * itself (ports, key, server id, API version) decides how the destination is created on the
 * sender, and the destination's id then feeds the manifest and transfer steps. Each step that
 * returns false ends the body, with the reason normally in mErrorText. API version numbers gate
 * many optional arguments, so both servers' information has to be read before anything is created.
 */
#include "core/sendreceive/starttransferrequest.h"

#include "core/sendreceive/starttransferrules.h"
#include "core/common/troubleshootingswitches.h"
#include "core/locations/locationmodel.h"
#include "core/monitor/transferstatus.h"

#include "apiclient/RemotePath.h"
#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "arch/Secret.h"
#include "core/values/plainpassword.h"

#include <QDebug>

#include <algorithm>

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileDestMappingRef;
using zx::velmorant::ManifestId;
using zx::velmorant::RemotePath;

namespace {

// Passed to connect() for the receiver's connection in openReceiver().
constexpr int kKeepAliveSeconds = 20;
// Together with the pause below this bounds the wait for a registration: 10 polls of 500 ms are
// about 5 seconds, plus the time the calls themselves take.
constexpr int kRegistrationPolls = 10;
constexpr unsigned long kRegistrationPollMs = 500;
// Tested against the transfer flags, where 0x10 is bit 4. The manifest has a flag word of its own,
// so the matching manifest flag is a separate constant even though both equal 16.
constexpr uint32_t kSkipErrorsFlag = 0x10;
constexpr int32_t kSkipErrorsManifestFlag = 16;
// 24 * 60 * 60 = 86400 seconds, one day.
constexpr uint32_t kReceiveTokenSeconds = 24 * 60 * 60;
// A receive token may only upload into its folder.
constexpr uint64_t kUploadOnlyPermission = uint64_t(1) << 62;

// Splits a comma-separated list and drops empty parts, so "*.tmp,,*.bak" gives two patterns and an
// empty text gives none. Blanks are kept: "a, b" yields "a" and " b".
std::vector<std::string> splitPatterns(const QString& text)
{
    std::vector<std::string> patterns;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        patterns.push_back(part.toStdString());
    return patterns;
}

} // namespace

// The direct connection runs the pending owner calls on whichever thread emits completed(), before
// emit moves on to slots connected later. Connecting anything to completed() ahead of this line
// would break that order.
StartTransferRequest::StartTransferRequest(std::string name, std::string host, uint16_t port,
                                           const LoginCredentials& credentials, std::string identity,
                                           zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest(std::move(name), std::move(host), port, credentials, std::move(identity), check)
{
    // Connected first, so the owner has every warning before it hears of the end.
    connect(this, &AsyncAPIRequest::completed, this, [this] { mOwnerCalls.runPending(); }, Qt::DirectConnection);
}

StartTransferRequestPtr makeStartTransferRequest(const Location& source)
{
    return makeStartTransferRequest(source, source.mName);
}

// The connection data all comes from the source, because the base class talks to the sender; the
// receiver is connected later from mDestination. The custom deleter has to be given here, which
// rules out std::make_shared.
StartTransferRequestPtr makeStartTransferRequest(const Location& source, const QString& name)
{
    return StartTransferRequestPtr(new StartTransferRequest(name.toStdString(),
                                                            source.mAddress.toStdString(), source.mApiControlPort,
                                                            source.mLogin, source.hostIdentityForCheck(),
                                                            source.certificateCheck()),
                                   AsyncAPIRequest::Deleter());
}

// Setters

void StartTransferRequest::setUrgency(const QString& urgency)
{
    // Only a text found in urgencyNames() is stored. With any other text mUrgency keeps its
    // previous value, so an unknown name can't reach the sender through this setter.
    const std::string name = urgency.toStdString();
    const std::vector<std::string>& names = urgencyNames();
    if (std::find(names.begin(), names.end(), name) != names.end())
        mUrgency = name;
}

void StartTransferRequest::takeLocations(const Location::ID& sourceId, const Location::ID& destinationId)
{
    // The ids are kept beside the copied locations because later steps ask whether an id is the
    // local one, and because the destination's id is written into the user data. The body works
    // from the copies, so a later edit in the model does not change a request that is already
    // filled.
    mSourceId = sourceId;
    mDestinationId = destinationId;
    LocationModel::copyById(sourceId, mSource);
    LocationModel::copyById(destinationId, mDestination);
}

void StartTransferRequest::takeSwitches()
{
    // Takes a snapshot of the global switches, so flipping one while the request runs has no
    // effect on it.
    mDisableReads = TroubleshootingSwitches::sDisableReads;
    mDisableWrites = TroubleshootingSwitches::sDisableWrites;
    mDisableCheckpoints = TroubleshootingSwitches::sDisableCheckpoints;
}

void StartTransferRequest::takeUserData(const std::map<std::string, QString>& userData)
{
    // Replaces the whole map. Keys a setter adds itself must therefore be written after this call,
    // as setTestTransfer() does with "testTransfer".
    mUserData.clear();
    for (const auto& [key, value] : userData)
        mUserData[key] = value.toStdString();
}

void StartTransferRequest::setTransfer(const Location::ID& sourceId, const Location::ID& destinationId,
                                       const QList<FilesData>& files, const QString& exclusions,
                                       const QString& inclusions, const boost::filesystem::path& destinationFolder,
                                       const boost::filesystem::path& targetFolder, int symlinkOptions,
                                       int transferFlags, const std::map<std::string, QString>& userData)
{
    takeLocations(sourceId, destinationId);
    takeSwitches();
    mFromLink = false;
    mFiles = files;
    mExclusions = splitPatterns(exclusions);
    mInclusions = splitPatterns(inclusions);
    mDestinationFolder = destinationFolder;
    mTargetFolder = targetFolder;
    mSymlinkOptions = symlinkOptions;
    mTransferFlags = transferFlags;
    // Only this one bit is carried over to the manifest. With transferFlags 17, 17 & 16 is 16, so
    // mManifestFlags becomes 16 and bit 0 stays a matter of the transfer alone.
    if (uint32_t(transferFlags) & kSkipErrorsFlag)
        mManifestFlags = kSkipErrorsManifestFlag;
    takeUserData(userData);
}

void StartTransferRequest::setWatchFolderTransfer(const Location::ID& sourceId, const Location::ID& destinationId,
                                                  const FileDestMappingRef& mappings,
                                                  const boost::filesystem::path& folder, int symlinkOptions,
                                                  int transferFlags, const std::map<std::string, QString>& userData,
                                                  const QString& urgency)
{
    takeLocations(sourceId, destinationId);
    takeSwitches();
    mFromLink = false;
    // A non-empty mapping set makes hasMappings() true, which later keeps createTransfer() from
    // sending a destination path and makes it send a time resolution instead.
    mMappings = mappings;
    // One folder serves both roles: as the target it is created and checked on the receiver before
    // the transfer starts.
    mTargetFolder = folder;
    mDestinationFolder = folder;
    mSymlinkOptions = symlinkOptions;
    mTransferFlags = transferFlags;
    takeUserData(userData);
    mUrgency = urgency.toStdString();
}

void StartTransferRequest::setDownloadFromLink(const Location::ID& sourceId, const Location::ID& destinationId,
                                               const boost::filesystem::path& targetFolder,
                                               const std::map<std::string, QString>& userData)
{
    takeLocations(sourceId, destinationId);
    takeSwitches();
    // This makes needsReceiveToken() ask for a token unless the sender turns out to be this
    // machine. The token is bound to the target folder, so a remote link download needs a
    // non-empty targetFolder.
    mFromLink = true;
    // A link names no local files and no destination folder of its own; only the target folder
    // says where the download goes.
    mFiles.clear();
    mDestinationFolder.clear();
    mTargetFolder = targetFolder;
    takeUserData(userData);
}

void StartTransferRequest::setTestTransfer(const Location::ID& sourceId, const Location::ID& destinationId,
                                           const QList<FilesData>& files,
                                           const boost::filesystem::path& destinationFolder, int flags,
                                           const std::map<std::string, QString>& userData)
{
    takeLocations(sourceId, destinationId);
    mTestTransfer = true;
    // With no target folder prepareTargetFolder() returns early, so nothing is created or listed
    // on the receiver, and createTransfer() sends no path.
    mTargetFolder.clear();
    // A set bit enables the operation, so the test is inverted: flags 1 reads but does not write,
    // flags 2 writes but does not read, and flags 3 does both. The global switches are not
    // consulted here, since they would override what the test asks for.
    mDisableReads = !(flags & 1);
    mDisableWrites = !(flags & 2);
    mDisableCheckpoints = true;
    mFromLink = false;
    mFiles = files;
    mDestinationFolder = destinationFolder;
    mSymlinkOptions = 0;
    mTransferFlags = flags;
    takeUserData(userData);
    // Has to follow takeUserData(), which clears the map.
    mUserData["testTransfer"] = "1";
}

void StartTransferRequest::setResend(const std::shared_ptr<monitor::Transfer>& transfer, const Location::ID& sourceId,
                                     const Location::ID& destinationId)
{
    // A null record is replaced by an empty one, so mTransfer can be dereferenced below and by
    // later steps without a check.
    mTransfer = transfer ? transfer : std::make_shared<monitor::Transfer>();
    takeLocations(sourceId, destinationId);
    takeSwitches();
    // A record without an owner is treated as having come from a link, which also decides whether
    // the receiver's own login may be handed to the sender.
    mFromLink = mTransfer->owner.empty();
    mUserData = mTransfer->userData;
    mReuseManifest = true;
}

// Readers

bool StartTransferRequest::result(std::string& transferId) const
{
    // The id is written even when the start failed, so callers must go by the returned flag and
    // not by whether the id is empty.
    transferId = mTransferId;
    return mSuccess;
}

QString StartTransferRequest::transferName() const
{
    // find() is used because operator[] would insert a missing key and cannot be called on a const
    // map. A missing name gives a null QString.
    const auto found = mUserData.find("name");
    return found == mUserData.end() ? QString() : QString::fromStdString(found->second);
}

QString StartTransferRequest::transferDescription() const
{
    const auto found = mUserData.find("description");
    return found == mUserData.end() ? QString() : QString::fromStdString(found->second);
}

// The body

void StartTransferRequest::request(API& api)
{
    // Closes the receiver's connection on every way out of the body, including an exception from a
    // transport failure. The guard is declared before the first step, so it also covers a
    // prepare() that fails after connecting.
    struct ReceiverCloser {
        StartTransferRequest* request;
        ~ReceiverCloser() { request->closeReceiver(); }
    } closer{this};

    if (!prepare(api))
        return;
    // Asked for only after the login in prepare(), and then used twice: as the destination's port
    // and for the comparison with the TCP data port.
    const uint16_t port = receiverPort();
    DestinationState destination;
    if (!createDestination(api, port, destination))
        return;
    // Returns nothing on purpose: a transport that can't be set leaves a notice or a log line, and
    // the start goes on.
    checkTransport(api, destination, port);
    if (!waitForRegistration(api, destination))
        return;
    noteSendBuffer(destination);
    ManifestId manifestId;
    if (!findManifest(api, manifestId))
        return;
    // Must come before createTransfer(), which sends the map along with the new transfer.
    addUserData();
    std::string target;
    if (!prepareTargetFolder(target))
        return;
    if (!createTransfer(api, destination, manifestId, target))
        return;
    // Set only after the last step, so each early return above leaves result() reporting failure.
    mSuccess = true;
}

bool StartTransferRequest::prepare(API& api)
{
    // The base class has already tried to log in to the sender; its message becomes the error text
    // here.
    if (!isAuthorized()) {
        mErrorText = QString::fromStdString(mMessage);
        return false;
    }
    // The order matters: openReceiver() makes the connection that logInToReceiver() uses, and
    // short-circuiting keeps a later step from replacing the error text of an earlier one.
    if (!openReceiver() || !logInToReceiver() || !readSenderInfo(api))
        return false;
    mSenderIsThisMachine = api.peerAddress().hostText() == "127.0.0.1";
    // Reverse dial applies when the receiver is this machine and the sender is not. The server ids
    // are compared as well, because one server reached under two addresses would otherwise look
    // like two. Both ids must have been read by now.
    mReverse = mReceiver->peerAddress().hostText() == "127.0.0.1" && !mSenderIsThisMachine
        && mReceiverInfo.serverId != mSendServerId;
    return true;
}

void StartTransferRequest::closeReceiver()
{
    // Null when the body ended before openReceiver(), for instance when the sender refused the
    // login.
    if (mReceiver)
        mReceiver->disconnect();
    mReceiver.reset();
}

bool StartTransferRequest::openReceiver()
{
    // The server information is read before the login, so a wrong password is reported only once
    // the server has answered with its ports, key and id.
    mReceiver = zx::velmorant::makeSharedApi();
    mReceiver->connect(mDestination.mAddress.toStdString(), mDestination.mApiControlPort, kKeepAliveSeconds,
                       mDestination.hostIdentityForCheck(), mDestination.certificateCheck());
    APIResponse info;
    if (!mReceiver->getServerInfo(&info)) {
        mErrorText = QStringLiteral("Unable to retrieve server info of the destination");
        return false;
    }
    return readReceiverInfo(info.returnValue);
}

bool StartTransferRequest::readReceiverInfo(const qv::JsonNode& info)
{
    ReceiverInfo& receiver = mReceiverInfo;
    // Starts from the defaults, which also guarantees one element in ports. The single-port branch
    // writes to front() and receiverPort() reads it, so the list must never be empty.
    receiver = ReceiverInfo();
    const qv::JsonNode* section = info.childByKey("receiver");
    std::vector<uint16_t> ports;
    uint16_t singlePort = 0;
    if (section && section->get("receiverPorts", ports) && !ports.empty()) {
        receiver.ports = ports;
    } else if (section && section->get("receiverPort", singlePort)) {
        // An empty list counts as none, so the single port still serves.
        receiver.ports.front() = singlePort;
    } else {
        mErrorText = QStringLiteral("Unable to retrieve receiver port from server");
        return false;
    }
    // The key and the server id are mandatory, as the destination is created with the key and the
    // reverse-dial test compares the ids.
    if (!info.getRequired("publicKey", receiver.publicKey)) {
        mErrorText = QStringLiteral("Unable to retrieve public key and authorization status");
        return false;
    }
    if (!info.getRequired("serverId", receiver.serverId)) {
        mErrorText = QStringLiteral("Unable to retrieve server id.");
        return false;
    }
    // Stays 0 when the server does not report a size, just as tcpDataPort stays 0 when there is no
    // TCP data port to report.
    uint64_t recvBuffer = 0;
    if (section) {
        section->get("tcpDataPort", receiver.tcpDataPort);
        section->get("socketRecvBufferSize", recvBuffer);
    }
    info.get("apiVersion", receiver.apiVersion);
    // The owner's name is only noted here. The warning text is built in noteSendBuffer(), once the
    // sender's buffer is known too.
    if (isSmallSocketBuffer(recvBuffer)) {
        receiver.smallRecvBuffer = true;
        mBuffersOk = false;
        mReceiverOwner = QStringLiteral("%1 receiver").arg(mDestination.mName);
    }
    return true;
}

bool StartTransferRequest::logInToReceiver()
{
    const LoginCredentials& login = mDestination.mLogin;
    APIResponse response;
    bool loggedIn = false;
    {
        // The inner block limits the plain password's lifetime to the login call; it is gone
        // before the error text is put together.
        const PlainPassword password(login);
        if (login.tokenAuth()) {
            const std::string& session = login.tokenSession();
            // An empty password or session is passed as a null pointer, which tells the call that
            // there is none, as opposed to one that is empty.
            loggedIn = mReceiver->loginWithToken(login.user(), password.text().empty() ? nullptr : &password.text(),
                                                 session.empty() ? nullptr : &session, &response);
        } else {
            loggedIn = mReceiver->login(login.user(), password.text(), &response);
        }
    }
    if (!loggedIn) {
        // Said plainly here, or a later step fails with a misleading text.
        mErrorText = QStringLiteral("Unable to log in to the destination server: %1")
                         .arg(QString::fromStdString(response.message));
        return false;
    }
    return true;
}

bool StartTransferRequest::readSenderInfo(API& api)
{
    APIResponse info;
    // The && chain reads the fields only after a successful call. The version is required because
    // it decides which arguments the sender is given later, from API 22 up to 60.
    const bool read = api.getServerInfo(&info) && info.returnValue.getRequired("apiVersion", mSendApiVersion)
        && info.returnValue.getRequired("serverId", mSendServerId);
    if (!read)
        mErrorText = QStringLiteral("Unable to retrieve API version or server Id.");
    return read;
}

uint16_t StartTransferRequest::receiverPort()
{
    // The fallback for every case below: a receiver older than API 41 is not asked for an idle
    // port, and if the request, its result or the field is missing, the first reported port is
    // used.
    uint16_t port = mReceiverInfo.ports.front();
    if (mReceiverInfo.apiVersion < 41)
        return port;
    uint64_t requestId = 0;
    APIResponse response;
    uint16_t idle = 0;
    if (mReceiver->getIdleReceiverPortAsync(requestId) && mReceiver->getRequestResult(requestId, &response)
        && response.returnValue.get("idle_recv_port", idle))
        port = idle;
    return port;
}

bool StartTransferRequest::createDestination(API& api, uint16_t port, DestinationState& destination)
{
    std::string address = mDestination.mAddress.toStdString();
    // All three conditions are needed: without an address the sender can identify the receiver
    // only by its key, so an empty key or a sender older than API 60 keeps the normal address.
    if (mReverse && mSendApiVersion >= 60 && !mReceiverInfo.publicKey.empty()) {
        LOG_INFO("Creating a destination for \"%s\" with no address: this machine has only a private one, so \"%s\" "
                 "reaches it by reverse dial and names it by its key.",
                 mDestination.mName.toUtf8().constData(), mSource.mName.toUtf8().constData());
        address.clear();
    }
    const zx::velmorant::SendRate rate(500000.0);
    // The explicit rate is sent only to senders below API 22, and authentication is switched on
    // from API 28. A sender at API 25 therefore gets no rate and authenticate = false.
    const bool authenticate = mSendApiVersion >= 28;
    const bool permanent = false;
    APIResponse response;
    if (!api.sendCreateDestination(address, mSendApiVersion < 22 ? &rate : nullptr, &port, &authenticate,
                                   &mReceiverInfo.publicKey, nullptr, &permanent, &response)) {
        mErrorText = QStringLiteral("Failed to create destination: %1").arg(QString::fromStdString(response.message));
        return false;
    }
    const qv::JsonNode& value = response.returnValue;
    // These fields are optional, and a missing one leaves its default: an empty id makes
    // checkTransport() do nothing, and registered = false makes a reverse start poll.
    value.get("destinationId", destination.id);
    if (const qv::JsonNode* defaults = value.childByKey("transferDefaults"))
        defaults->get("transport", destination.transport);
    value.get("receiverRegistered", destination.registered);
    value.get("socketSendBufferSize", destination.sendBufferSize);
    return true;
}

void StartTransferRequest::checkTransport(API& api, const DestinationState& destination, uint16_t port)
{
    QString setting;
    // The setting is taken from the location at the far end: sending from this machine uses the
    // destination's, receiving here uses the source's. When neither end is local, the sender's own
    // default is left alone.
    if (Location::isLocalId(mSourceId))
        setting = mDestination.mTransport;
    else if (Location::isLocalId(mDestinationId))
        setting = mSource.mTransport;
    else
        return;
    // An unset transport counts as "udp".
    std::string transport = setting.isEmpty() ? std::string("udp") : setting.toStdString();
    if (destination.id.empty())
        return;
    const uint16_t tcpPort = mReceiverInfo.tcpDataPort;
    // The destination holds a single port number, so TCP works only if the TCP data port equals
    // the port in use. With TCP on 9000 and receiving on 9001 the request falls back to "udp" and
    // explains why; a TCP port of 0 gets its own text because there is nothing to dial at all.
    if (transport == "tcp" && tcpPort != port) {
        mTransportNotice = tcpPort == 0
            ? QStringLiteral("\"%1\" has no TCP data plane, so this transfer runs on QUIC rather than the TCP transport "
                             "set on that location. The receiving server needs to be started with --recv-tcp-port (or "
                             "--recv-tcp-shared-port).")
                  .arg(mDestination.mName)
            : QStringLiteral("\"%1\" listens for TCP transfers on port %2 but receives on port %3, and a sender can "
                             "only dial one number, so this transfer runs on QUIC rather than the TCP transport set on "
                             "that location. Set --recv-tcp-port to %3 on that server.")
                  .arg(mDestination.mName)
                  .arg(tcpPort)
                  .arg(port);
        LOG_WARNING("%s", mTransportNotice.toUtf8().constData());
        transport = "udp";
    }
    const std::string& current = destination.transport;
    // These values already count as the wanted "udp", so no update is sent. A destination that
    // defaults to "tcp" passes this test and is switched back.
    if (transport == "udp" && (current.empty() || current == "udp" || current == "auto" || current == "bbr"))
        return;
    // "tcp" needs API 46, other transports 45. A sender at API 45 can thus be set back to "udp"
    // but not be switched to "tcp".
    const int needed = transport == "tcp" ? 46 : 45;
    if (mSendApiVersion < needed) {
        LOG_INFO("The sending server speaks API %d, which predates transport '%s'; leaving its destination default "
                 "alone.",
                 mSendApiVersion, transport.c_str());
        return;
    }
    APIResponse response;
    if (!api.sendUpdateTransferDefaults(destination.id, &transport, &response))
        LOG_WARNING("Could not set transport '%s' on destination %s: %s. The transfer proceeds on whatever that server "
                    "resolves.",
                    transport.c_str(), destination.id.c_str(), response.message.c_str());
}

bool StartTransferRequest::waitForRegistration(API& api, const DestinationState& destination)
{
    // Only a reverse dial depends on the receiver having registered at the sender; otherwise the
    // sender dials the address itself.
    if (!mReverse)
        return true;
    bool registered = destination.registered;
    bool failed = false;
    // Polls 0 to 9 each wait first and then ask; the round with polls = 10 gives up. A destination
    // that was already registered when created skips the loop entirely.
    for (int polls = 0; !registered && !failed; ++polls) {
        if (polls >= kRegistrationPolls)
            failed = true;
        else if (waitUnlessStopped(kRegistrationPollMs))
            return false;
        else {
            APIResponse response;
            failed = !api.sendGetDestination(destination.id, &response);
            response.returnValue.get("receiverRegistered", registered);
        }
    }
    if (!registered) {
        mErrorText = reverseDialNotRegisteredText(mDestination.mAddress, mSource.mName);
        mReverseDialUnregistered = true;
        return false;
    }
    return true;
}

void StartTransferRequest::noteSendBuffer(const DestinationState& destination)
{
    // Starts with the receiver as owner, which is empty if its buffer was large enough. With both
    // buffers small, "B receiver" and source "A" give "both B receiver and A sender".
    QString owner = mReceiverOwner;
    if (isSmallSocketBuffer(destination.sendBufferSize)) {
        mBuffersOk = false;
        owner = mReceiverInfo.smallRecvBuffer ? QStringLiteral("both %1 and %2 sender").arg(mReceiverOwner, mSource.mName)
                                              : QStringLiteral("%1 sender").arg(mSource.mName);
    }
    if (!mBuffersOk)
        mBufferWarning = bufferWarningText(owner);
}

// Creating the transfer

void StartTransferRequest::addUserData()
{
    // Written over any value of the same key, so a resend, which starts from the old record's user
    // data, carries the details of the present receiver.
    mUserData["recvApiVersion"] = std::to_string(mReceiverInfo.apiVersion);
    mUserData["transferOrigin"] = "1";
    mUserData["recvLocationId"] = mDestinationId.toString(QUuid::WithBraces).toStdString();
}

bool StartTransferRequest::prepareTargetFolder(std::string& target)
{
    target.clear();
    // No target folder is not an error; createTransfer() then sends no destination path.
    if (mTargetFolder.empty())
        return true;
    target = targetFolderText(mTargetFolder);
    if (target.empty())
        return true;
    // The result of mkdir() is ignored because the folder may exist already. The listing that
    // follows decides whether it can be used.
    mReceiver->mkdir(target);
    if (!mReceiver->ls(target, true)) {
        mErrorText = QStringLiteral("Could not create target folder on destination server: '%1'")
                         .arg(QString::fromStdString(target));
        return false;
    }
    return true;
}

bool StartTransferRequest::needsReceiveToken() const
{
    // A link's server is a stranger's: it never gets this machine's own login. One on this very
    // machine (plain 127.0.0.1) may.
    return mFromLink && !mSenderIsThisMachine;
}

bool StartTransferRequest::makeReceiveToken(const std::string& target, std::string& token)
{
    // A token is always tied to a folder, so an empty target is refused before the receiver is
    // asked for one.
    if (target.empty()) {
        mErrorText = QStringLiteral("Unable to receive the download: no folder on the destination to receive it in.");
        return false;
    }
    const std::string description = "Receives a download from \"" + mSource.mName.toStdString() + "\"";
    APIResponse response;
    if (!mReceiver->createAPIToken(&target, nullptr, &kReceiveTokenSeconds, &description, &kUploadOnlyPermission,
                                   &response)
        || !response.returnValue.getRequired("token", token, true)) {
        mErrorText = QStringLiteral("Unable to create a receive token on the destination: %1")
                         .arg(QString::fromStdString(response.message));
        return false;
    }
    return true;
}

bool StartTransferRequest::createTransfer(API& api, const DestinationState& destination, const ManifestId& manifestId,
                                          const std::string& target)
{
    // Stays empty when no token is needed, and useToken below is derived from that. The token is
    // created on the receiver, whose connection must still be open.
    std::string receiveToken;
    if (needsReceiveToken() && !makeReceiveToken(target, receiveToken))
        return false;
    const LoginCredentials& login = mDestination.mLogin;
    const bool useToken = !receiveToken.empty();
    const std::string userName = useToken ? receiveToken : login.user();
    // In token mode the token travels as the user name and is passed again as the separate token
    // argument. A saved token login counts only if it has a non-empty user.
    const bool tokenMode = useToken || (login.tokenAuth() && !login.user().empty());

    // A receive token sees its folder as its one root.
    const std::string destinationPath = useToken ? tokenViewOfFolder(target) : target;
    // Mapped files send no path here, although prepareTargetFolder() has still created the folder
    // on the receiver.
    const bool sendPath = !destinationPath.empty() && !target.empty() && !hasMappings();
    const bool sendFlags = sendsTransferFlags(uint32_t(mTransferFlags), mDisableReads, mDisableWrites);
    const uint32_t flags = combinedTransferFlags(uint32_t(mTransferFlags), mDisableReads, mDisableWrites);
    const uint32_t checkpoint = 0;
    const uint64_t timeResolution = 1000000;
    const float timeout = 1800.0f;
    // Only a transfer from another machine to this one gets the 1800 second (30 minute) timeout;
    // the others leave the sender's default in place.
    const bool longTimeout = Location::isLocalId(mDestinationId) && !Location::isLocalId(mSourceId);

    APIResponse response;
    bool created = false;
    {
        PlainPassword password(login);
        // A null pointer leaves an option out. With a receive token the password pointer is null,
        // so the destination's own password is not sent to a link's server.
        created = api.sendCreateTransfer(destination.id, manifestId, sendPath ? &destinationPath : nullptr, &mUrgency,
                                         sendFlags ? &flags : nullptr, mDisableCheckpoints ? &checkpoint : nullptr,
                                         &userName, tokenMode ? &userName : nullptr,
                                         useToken ? nullptr : &password.text(),
                                         hasMappings() ? &timeResolution : nullptr, longTimeout ? &timeout : nullptr,
                                         &mUserData, &response);
    }
    qv::secureWipeString(receiveToken);
    if (!created) {
        mErrorText = QString::fromStdString(response.message);
        return false;
    }
    // Without the id nothing could refer to the transfer afterwards, so this counts as a failed
    // start even though the create call succeeded.
    if (!response.returnValue.getRequired("transferId", mTransferId, true)) {
        mErrorText = QStringLiteral("The sending server did not say which transfer it created.");
        return false;
    }
    // Senders below API 30 get the user data again, key by key, which needs the id read just
    // above.
    if (mSendApiVersion < 30)
        postUserData(api);
    return true;
}

void StartTransferRequest::postUserData(API& api)
{
    for (const auto& [key, value] : mUserData) {
        // Caught per key, so one failure neither stops the remaining keys nor fails a start whose
        // transfer already exists.
        try {
            api.sendUpdateObjectUserData(mTransferId, key, &value);
        } catch (const zx::velmorant::APIError& error) {
            LOG_WARNING("Could not post user data \"%s\" of transfer %s: %s", key.c_str(), mTransferId.c_str(),
                        error.what());
        }
    }
}
