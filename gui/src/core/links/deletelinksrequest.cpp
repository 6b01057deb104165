/*
 * Deletes the tokens in mTokens one after another and turns each answer into a linkRemoved or
 * linkNotRemoved signal. mNextToken is the shared cursor: request() moves it past each answered
 * token, and reportRemaining() continues from it when authorization or the connection fails. The
 * signals go through mToOwner, whose pending ones are run before finished() is emitted.
 */
#include "core/links/deletelinksrequest.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;

DeleteLinksRequest::DeleteLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                                       const LoginCredentials& credentials, std::string identity,
                                       zx::velmorant::CertificateCheck check, Location::ID locationId)
    : AsyncAPIRequest("delete links", std::move(host), static_cast<uint16_t>(port), credentials, std::move(identity),
                      check)
    , mRequestId(requestId)
    , mLinkType(type)
    , mLocationId(locationId)
{
    setWranglerMode(true);
    // Signals handed over through mToOwner are told before completed() is.
    connect(this, &AsyncAPIRequest::completed, this, [this] { mToOwner.runPending(); }, Qt::DirectConnection);
    // Queued, so finished() is emitted from a later event loop pass of this object's thread, after
    // the direct connection above has run the pending signals.
    connect(
        this, &AsyncAPIRequest::completed, this, [this] { emit finished(mRequestId, mLinkType); },
        Qt::QueuedConnection);
}

std::shared_ptr<DeleteLinksRequest> makeDeleteLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                                                           const LoginCredentials& credentials, std::string identity,
                                                           zx::velmorant::CertificateCheck check,
                                                           Location::ID locationId)
{
    // The shared pointer gets the base class's own deleter in place of a plain delete, so make
    // requests through this function when they are to be shared.
    return std::shared_ptr<DeleteLinksRequest>(new DeleteLinksRequest(requestId, type, std::move(host), port,
                                                                      credentials, std::move(identity), check,
                                                                      locationId),
                                               AsyncAPIRequest::Deleter());
}

void DeleteLinksRequest::request(API& api)
{
    if (!isAuthorized()) {
        reportRemaining(QString::fromStdString(mMessage));
        return;
    }
    while (mNextToken < mTokens.size()) {
        const std::string token = mTokens[mNextToken];
        APIResponse response;
        const bool deleted = mLinkType == LinkType::DownloadLink ? api.sendDeleteSharedToken(token, &response)
                                                                 : api.deleteAPIToken(token, &response);
        // Advanced only once the call has returned. With tokens A, B and C, if the call for B
        // throws, the cursor still stands at B, so onError() reports B and C but not A.
        ++mNextToken;
        if (deleted)
            mToOwner.emitSignal(this, &DeleteLinksRequest::linkRemoved, mRequestId, mLinkType, token, mLocationId);
        else
            mToOwner.emitSignal(this, &DeleteLinksRequest::linkNotRemoved, mRequestId, mLinkType, token,
                                QString::fromStdString(response.message));
        // Checked after the signal has been handed over, so the outcome of the token just answered
        // is not lost.
        if (isInterruptionRequested())
            return;
    }
}

void DeleteLinksRequest::onError(API&, const zx::velmorant::APIError& error)
{
    // The connection is gone: what was not deleted yet stays on the server.
    reportRemaining(QString::fromUtf8(error.what()));
}

void DeleteLinksRequest::reportRemaining(const QString& error)
{
    while (mNextToken < mTokens.size())
        mToOwner.emitSignal(this, &DeleteLinksRequest::linkNotRemoved, mRequestId, mLinkType,
                            mTokens[mNextToken++], error);
}
