/*
 * Sends one change of expiry, description or both for a download link or a shared folder, and
 * reports the outcome as a signal. request() picks the server call by link type and hands
 * linkUpdated() to mToOwner. When completed() fires, the pending signals are delivered first and
 * finished() follows from the event loop.
 */
#include "core/links/updatelinkrequest.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;

UpdateLinkRequest::UpdateLinkRequest(IdType requestId, LinkType type, std::string token, std::string host, int port,
                                     const LoginCredentials& credentials, std::string identity,
                                     zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest("update link", std::move(host), static_cast<uint16_t>(port), credentials, std::move(identity),
                      check)
    , mRequestId(requestId)
    , mLinkType(type)
    , mToken(std::move(token))
{
    setWranglerMode(true);
    // Signals handed over through mToOwner are told before completed() is.
    connect(this, &AsyncAPIRequest::completed, this, [this] { mToOwner.runPending(); }, Qt::DirectConnection);
    // Queued, so finished() goes out on a later pass of this object's event loop, after the direct
    // handler above has run.
    connect(
        this, &AsyncAPIRequest::completed, this, [this] { emit finished(mRequestId, mLinkType); },
        Qt::QueuedConnection);
}

void UpdateLinkRequest::request(API& api)
{
    // Returning here emits no linkUpdated(), so a caller must not wait for that signal alone.
    if (!isAuthorized() || !(mChangeExpiry || mChangeDescription))
        return;
    // A null pointer stands for a change that was not asked for. This keeps an empty description
    // that was asked for distinct from no change.
    const uint32_t* seconds = mChangeExpiry ? &mTimeLimitSeconds : nullptr;
    const std::string* description = mChangeDescription ? &mDescription : nullptr;
    APIResponse response;
    const bool updated = mLinkType == LinkType::DownloadLink
        ? api.sendUpdateSharedToken(mToken, seconds, description, &response)
        : api.updateAPIToken(mToken, seconds, description, &response);
    if (updated) {
        // An empty error text means success. On failure the prefix keeps the text from being empty
        // even when the server gives no message.
        mToOwner.emitSignal(this, &UpdateLinkRequest::linkUpdated, mRequestId, mLinkType, mToken, QString());
        return;
    }
    const QString prefix = mLinkType == LinkType::DownloadLink ? tr("Failed to update download link: ")
                                                               : tr("Failed to update shared folder: ");
    mToOwner.emitSignal(this, &UpdateLinkRequest::linkUpdated, mRequestId, mLinkType, mToken,
                        prefix + QString::fromStdString(response.message));
}
