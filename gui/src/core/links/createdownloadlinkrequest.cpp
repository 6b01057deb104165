/*
 * Builds a download link in dependent steps on one API connection: server info, manifest, shared
 * token, link address and, where offered, a web link. Each step feeds the next through members:
 * the web share URL decides whether a web link is minted, and the token names the object to
 * update. A failed manifest or token step sets mError and ends the run, while a failed server info
 * or web link step only leaves the link without its web part.
 */
#include "core/links/createdownloadlinkrequest.h"

#include "core/links/linkpassword.h"

#include "apiclient/ServerInfo.h"
#include "arch/JsonNode.h"
#include "arch/Logger.h"

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

CreateDownloadLinkRequest::CreateDownloadLinkRequest(std::string host, int port, const LoginCredentials& credentials,
                                                     std::string identity, zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest("Create Download Link", std::move(host), static_cast<uint16_t>(port), credentials,
                      std::move(identity), check)
{
}

void CreateDownloadLinkRequest::request(API& api)
{
    mError.clear();
    // Lives for the whole run because createToken() takes the passphrase from it only after the
    // manifest has completed.
    const PlainLinkPassword password(mPassword);
    try {
        readServerInfo(api);
        std::string manifestId;
        // Both helpers set mError before they return false, so nothing more is recorded here.
        if (!createManifest(api, &manifestId) || !createToken(api, manifestId, password))
            return;
        api.sendUpdateObjectUserData(mToken.toStdString(), "linkAddress", &mLinkAddress);
        // The URL is filled only by a successful readServerInfo(), so a failure there also skips
        // this step.
        if (!mServerWebShareUrl.empty())
            mintWebLink(api);
    } catch (const APIError& error) {
        mError = tr("Failed to create shared link: %1").arg(QString::fromUtf8(error.what()));
    }
}

void CreateDownloadLinkRequest::readServerInfo(API& api)
{
    APIResponse response;
    if (!api.getServerInfo(&response)) {
        LOG_WARNING("Create Download Link: getServerInfo failed (%s); offering no web link", response.message.c_str());
        return;
    }
    zx::velmorant::ServerInfo info;
    zx::velmorant::readServerInfo(response.returnValue, info);
    mServerWebShareUrl = info.serverWebShareUrl;
    mServerWebShareWarnSize = info.serverWebShareWarnSize;
}

bool CreateDownloadLinkRequest::createManifest(API& api, std::string* manifestId)
{
    APIResponse response;
    if (!api.sendCreateManifestFromPaths(mFileMappings, &response)) {
        mError = tr("Failed to create manifest: %1").arg(QString::fromStdString(response.message));
        return false;
    }
    response.returnValue.getRequired("manifestId", *manifestId);

    // A manifest that never completed cannot be shared: the link would be reported made but
    // hand out nothing.
    APIResponse waited;
    if (!api.sendWaitForManifest(*manifestId, &waited)) {
        mError = tr("Failed to create shared link: %1").arg(QString::fromStdString(waited.message));
        return false;
    }
    waited.returnValue.getRequired("totalSize", mTotalSize);
    waited.returnValue.getRequired("totalFiles", mTotalFiles);

    // One entry is enough, as only the containsS3Files flag of the reply is read. If this query is
    // refused, the flag keeps its earlier value and the link is still made.
    const uint64_t limit = 1;
    APIResponse files;
    if (api.sendGetManifestFiles(*manifestId, &limit, &files))
        files.returnValue.get("containsS3Files", mContainsS3Files);
    return true;
}

bool CreateDownloadLinkRequest::createToken(API& api, const std::string& manifestId,
                                            const PlainLinkPassword& password)
{
    APIResponse response;
    // Unset options go as null pointers instead of zeros or empty text: mDownloadLimit 0 sends
    // nullptr, while 5 sends a pointer to 5.
    const bool created = api.sendCreateSharedToken(manifestId, password.orNull(),
                                                   mDownloadLimit ? &mDownloadLimit : nullptr,
                                                   mTimeLimitSeconds ? &mTimeLimitSeconds : nullptr,
                                                   mDescription.empty() ? nullptr : &mDescription, &response);
    if (!created) {
        mError = tr("Failed to create shared link: %1").arg(QString::fromStdString(response.message));
        return false;
    }
    std::string token;
    response.returnValue.getRequired("token", token);
    mToken = QString::fromStdString(token);
    response.returnValue.getOr("expiryTime", mExpiryTime, uint64_t(0), uint64_t(0));
    return true;
}

void CreateDownloadLinkRequest::mintWebLink(API& api)
{
    APIResponse response;
    // A refusal is no error for the whole request: mWebLinkId stays as it was and the token link
    // still stands.
    if (!api.sendMintWebLink(mToken.toStdString(), &response))
        return;
    std::string webLinkId;
    response.returnValue.get("webLinkId", webLinkId);
    mWebLinkId = QString::fromStdString(webLinkId);
}
