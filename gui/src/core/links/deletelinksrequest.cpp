#include "core/links/deletelinksrequest.h"

using zx::velmorant::API;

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
    connect(
        this, &AsyncAPIRequest::completed, this, [this] { emit finished(mRequestId, mLinkType); },
        Qt::QueuedConnection);
}

std::shared_ptr<DeleteLinksRequest> makeDeleteLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                                                           const LoginCredentials& credentials, std::string identity,
                                                           zx::velmorant::CertificateCheck check,
                                                           Location::ID locationId)
{
    return std::shared_ptr<DeleteLinksRequest>(new DeleteLinksRequest(requestId, type, std::move(host), port,
                                                                      credentials, std::move(identity), check,
                                                                      locationId),
                                               AsyncAPIRequest::Deleter());
}

void DeleteLinksRequest::request(API& api)
{
    if (!mAuthorized)
        return;
    for (const std::string& token : mTokens) {
        const bool deleted =
            mLinkType == LinkType::DownloadLink ? api.sendDeleteSharedToken(token) : api.deleteAPIToken(token);
        if (deleted)
            emit linkRemoved(mRequestId, mLinkType, token, mLocationId);
        if (isInterruptionRequested())
            return;
    }
}
