/*
 * Sets up or withdraws the link that lets a remote server reach this machine. request() runs on
 * the connection to the local server, reads that server's public key and opens a second connection
 * to the remote. The key then goes to pair() or unpair(), which change the authorization at the
 * remote and the registration at the local server. Refusals of a pairing are kept as text through
 * fail(), and mPaired turns true only when both halves succeeded.
 */
#include "core/locations/pairlocationrequest.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/common/serverlogin.h"

#include <QHostAddress>

namespace {

// An empty result covers both a failed query and a server without a key, so callers test for empty
// only.
std::string publicKeyOf(zx::velmorant::API& api)
{
    zx::velmorant::APIResponse response;
    std::string key;
    if (api.getServerInfo(&response))
        response.returnValue.get("publicKey", key);
    return key;
}

} // namespace

void loginToLocation(zx::velmorant::API& api, const LoginCredentials& credentials)
{
    ServerLogin::login(api, credentials);
}

// The base class gets the local Location's address, login and certificate settings; the remote's
// are used later, in request(). Both Locations are copied, so later edits in the model do not
// affect a running request.
PairLocationRequest::PairLocationRequest(const Location& local, const Location& remote, Operation operation)
    : AsyncAPIRequest("PairLocationRequest", local.mAddress.toStdString(), local.mApiControlPort, local.mLogin,
                      local.hostIdentityForCheck(), local.certificateCheck())
    , mLocalId(local.mId)
    , mRemoteId(remote.mId)
    , mLocalLocation(local)
    , mRemoteLocation(remote)
    , mOperation(operation)
{
}

void PairLocationRequest::stop()
{
    // Set before the base class acts, so that pair() sees the stop between its two commands.
    mStopRequested = true;
    AsyncAPIRequest::stop();
}

std::string PairLocationRequest::remoteName() const
{
    return mRemoteLocation.mName.toLocal8Bit().toStdString();
}

// Names the registration at the local server. Pairing and unpairing must build the same text, or
// the removal would not match: "host" with port 8000 gives "host:8000", with port 0 just "host".
std::string PairLocationRequest::locationHostPort() const
{
    const std::string address = mRemoteLocation.mAddress.toStdString();
    if (mRemoteLocation.mApiControlPort == 0)
        return address;
    return address + ":" + std::to_string(mRemoteLocation.mApiControlPort);
}

bool PairLocationRequest::identityChecked(const Location& remote)
{
    // QHostAddress parses numeric addresses only and does no lookup, so a host name never counts
    // as loopback here.
    return remote.mVerifyHostIdentity || QHostAddress(remote.mAddress).isLoopback();
}

void PairLocationRequest::request(zx::velmorant::API& api)
{
    // The local server must accept the login first, because both operations change its
    // registrations.
    if (!isAuthorized()) {
        fail(tr("this machine's own server refused the login"));
        return;
    }
    // Pairing lets the remote server reach this machine: only a server whose identity is checked.
    if (mOperation == Pair && !identityChecked(mRemoteLocation)) {
        LOG_INFO("Not pairing with %s: its server identity is not checked, so it cannot be trusted to reach this "
                 "machine.",
                 remoteName().c_str());
        fail(tr("its server identity is not checked, so it cannot be trusted to reach this machine"));
        return;
    }
    // This key is what the remote authorizes or revokes, so neither operation can go on without
    // it.
    const std::string key = publicKeyOf(api);
    if (key.empty()) {
        fail(tr("this machine's own server has no identity key"));
        return;
    }

    zx::velmorant::SharedApi remote = zx::velmorant::makeSharedApi();
    // True means that connecting and logging in threw nothing. It does not prove that the login
    // was accepted.
    bool remoteOpen = false;
    try {
        ServerLogin::connect(*remote, {mRemoteLocation.mAddress.toStdString(), mRemoteLocation.mApiControlPort,
                                       mRemoteLocation.hostIdentityForCheck(), mRemoteLocation.certificateCheck(),
                                       ServerLogin::kRequestKeepAliveSeconds});
        loginToLocation(*remote, mRemoteLocation.mLogin);
        remoteOpen = true;
    } catch (const zx::velmorant::APIError& error) {
        // Pairing needs the remote, so it ends here. Unpairing goes on, because the local
        // registration can be removed without it.
        if (mOperation == Pair) {
            fail(tr("it is not reachable (%1)").arg(QString::fromUtf8(error.what())));
            return;
        }
        LOG_INFO("Unpairing from %s: it is not reachable (%s), so its authorization for this machine could not be "
                 "withdrawn there. This machine will stop dialling it either way; the stale entry can be removed with "
                 "send.revokeReverseReceiver.",
                 remoteName().c_str(), error.what());
    }

    if (mOperation == Unpair) {
        // A null remote tells unpair() to do the local half only.
        unpair(remoteOpen ? remote.get() : nullptr, api, key);
    } else {
        const std::string remoteKey = publicKeyOf(*remote);
        if (remoteKey.empty()) {
            LOG_INFO("Pairing skipped for %s: that server has no identity key.", remoteName().c_str());
            fail(tr("that server has no identity key"));
        } else if (remoteKey == key) {
            // Equal keys mean that the Location leads back to the local server, perhaps under
            // another address, and pairing it with itself is refused.
            fail(tr("it is this machine's own server"));
        } else {
            pair(*remote, api, key);
        }
    }
    remote->disconnect();
}

void PairLocationRequest::pair(zx::velmorant::API& remote, zx::velmorant::API& local, const std::string& key)
{
    if (mStopRequested) {
        fail(tr("the pairing was stopped"));
        return;
    }
    zx::velmorant::APIResponse response;
    // The authorization comes first: the registration below is made with the key that the remote
    // has to know by then.
    if (!remote.sendAuthorizeReverseReceiver(key, &response)) {
        LOG_INFO("Not pairing with %s: it did not authorize this machine to register (%s). Transfers to this machine "
                 "from that server will only work if it can reach this machine directly.",
                 remoteName().c_str(), response.message.c_str());
        fail(tr("it did not authorize this machine to register (%1)").arg(QString::fromStdString(response.message)));
        return;
    }
    // Looked at again because a stop may have come while the remote was answering; the local
    // server then does not register.
    if (mStopRequested) {
        fail(tr("the pairing was stopped"));
        return;
    }
    zx::velmorant::APIResponse registration;
    if (local.recvAddRegistration(locationHostPort(), &registration)) {
        LOG_INFO("Paired with %s: this machine is now reachable from it, and transfers from it will traverse this "
                 "machine's NAT without configuration.",
                 remoteName().c_str());
        mPaired = true;
    } else {
        LOG_INFO("Not pairing with %s: this machine's server would not register with it (%s).", remoteName().c_str(),
                 registration.message.c_str());
        fail(tr("this machine's server would not register with it (%1)")
                 .arg(QString::fromStdString(registration.message)));
    }
}

void PairLocationRequest::unpair(zx::velmorant::API* remote, zx::velmorant::API& local, const std::string& key)
{
    zx::velmorant::APIResponse response;
    // The local half goes first and does not depend on the remote. A failure is only logged, as
    // there may be no registration to remove, and the revocation is still tried.
    if (local.recvRemoveRegistration(locationHostPort(), &response))
        LOG_INFO("Unpaired from %s: this machine no longer registers with it.", remoteName().c_str());
    else
        LOG_DEBUG("No registration with %s to remove (%s).", locationHostPort().c_str(), response.message.c_str());
    if (!remote)
        return;
    zx::velmorant::APIResponse revocation;
    if (!remote->sendRevokeReverseReceiver(key, &revocation))
        LOG_DEBUG("%s did not withdraw this machine's authorization (%s).", remoteName().c_str(),
                  revocation.message.c_str());
}
