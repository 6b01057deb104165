/*
 * Fetches one server's links of one kind and hands them over as a single linksAvailable signal.
 * request() checks authorization, asks for the API version, gets the listing and then, for
 * download links, queries each link's manifest for its totals. Results and failures pass through
 * mToOwner, which is emptied when the request completes, just before finished() goes out. An
 * interruption ends the run without handing over a partial list.
 */
#include "core/links/getlinksrequest.h"

#include "arch/JsonNode.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;

GetLinksRequest::GetLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                                 const LoginCredentials& credentials, std::string identity,
                                 zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest("get links", std::move(host), static_cast<uint16_t>(port), credentials, std::move(identity),
                      check)
    , mRequestId(requestId)
    , mLinkType(type)
{
    setWranglerMode(true);
    // The listing handed over through mToOwner is told before finished().
    connect(this, &AsyncAPIRequest::completed, this, [this] {
        mToOwner.runPending();
        emit finished(mRequestId, mLinkType);
    });
}

std::shared_ptr<GetLinksRequest> makeGetLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                                                     const LoginCredentials& credentials, std::string identity,
                                                     zx::velmorant::CertificateCheck check)
{
    return std::shared_ptr<GetLinksRequest>(
        new GetLinksRequest(requestId, type, std::move(host), port, credentials, std::move(identity), check),
        AsyncAPIRequest::Deleter());
}

void GetLinksRequest::onError(API&, const zx::velmorant::APIError& error)
{
    mMessage = error.what();
}

// A failure uses the same signal as a listing, but with an empty host name, no list and the error
// text, so receivers must check the error before using the links.
void GetLinksRequest::reportFailure(int apiVersion, const QString& error)
{
    mToOwner.emitSignal(this, &GetLinksRequest::linksAvailable, mRequestId, mLinkType, QString(), apiVersion,
                        SharedLinksRef(), error);
}

// Returns 0 when the server info cannot be had; the listing is tried all the same.
int GetLinksRequest::serverApiVersion(API& api)
{
    APIResponse info;
    int apiVersion = 0;
    if (api.getServerInfo(&info))
        info.returnValue.get("apiVersion", apiVersion);
    return apiVersion;
}

void GetLinksRequest::request(API& api)
{
    if (!isAuthorized()) {
        // The version is 0 because the server has not been asked for it yet.
        reportFailure(0, tr("Authorization failed."));
        return;
    }
    const QString hostName = QString::fromStdString(address());
    if (isInterruptionRequested())
        return;
    const int apiVersion = serverApiVersion(api);

    const bool downloads = mLinkType == LinkType::DownloadLink;
    APIResponse listing;
    if (!(downloads ? api.sendGetSharedTokens(&listing) : api.getAPITokens(&listing))) {
        reportFailure(apiVersion, QString::fromStdString(listing.message));
        return;
    }
    const qv::JsonNode& list = listing.returnValue;
    const bool counted = list.kind() == qv::JsonNode::Mapping || list.kind() == qv::JsonNode::Sequence;
    // An empty listing or a reply of another kind ends here without linksAvailable, so the
    // receiver learns of it through finished() alone.
    if (!counted || list.size() == 0 || isInterruptionRequested())
        return;

    auto links = std::make_shared<std::vector<std::shared_ptr<SharedLinkInfo>>>();
    for (const qv::JsonNode* element : list.sequence()) {
        auto link = std::make_shared<SharedLinkInfo>(SharedLinkInfo::fromJson(*element, mLinkType));
        if (downloads) {
            // Each download link costs one more call to the server, so 20 links mean 20 manifest
            // queries; checking here lets a stop take effect between them.
            if (isInterruptionRequested())
                return;
            APIResponse manifest;
            // A manifest that cannot be fetched does not drop its link, which stays listed with
            // the totals fromJson() gave it.
            if (api.sendGetManifest(link->manifestId, &manifest)) {
                manifest.returnValue.getOr("totalFiles", link->totalFiles, uint64_t(0), uint64_t(0));
                manifest.returnValue.getOr("totalSize", link->totalSize, uint64_t(0), uint64_t(0));
            }
        }
        links->push_back(std::move(link));
    }
    // Sent only after the loop, so the list is complete and no longer changed by this function
    // when it is handed over.
    mToOwner.emitSignal(this, &GetLinksRequest::linksAvailable, mRequestId, mLinkType, hostName, apiVersion, links,
                        QString());
}
