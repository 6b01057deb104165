/*
 * Creates an API token for one folder path with a permission mask, then stores the link address
 * under that token on the server. Results and failures are left in members for the caller to read
 * after the run; a refused token and a thrown APIError both end up as text in mError.
 */
#include "core/links/createuploadlinkrequest.h"

#include "core/links/linkpassword.h"

#include "arch/JsonNode.h"

using zx::velmorant::API;
using zx::velmorant::APIError;
using zx::velmorant::APIResponse;

CreateUploadLinkRequest::CreateUploadLinkRequest(std::string host, int port, const LoginCredentials& credentials,
                                                 std::string identity, zx::velmorant::CertificateCheck check)
    : AsyncAPIRequest("Create Shared Folder", std::move(host), static_cast<uint16_t>(port), credentials,
                      std::move(identity), check)
{
}

void CreateUploadLinkRequest::request(API& api)
{
    mError.clear();
    const PlainLinkPassword password(mPassword);
    try {
        APIResponse response;
        // Path and permissions are passed in every case, but a time limit of 0 or an empty
        // description becomes nullptr, meaning not given.
        if (!api.createAPIToken(&mPath, password.orNull(), mTimeLimitSeconds ? &mTimeLimitSeconds : nullptr,
                                mDescription.empty() ? nullptr : &mDescription, &mPermissions, &response)) {
            mError = tr("Failed to create shared link: %1").arg(QString::fromStdString(response.message));
            return;
        }
        std::string token;
        response.returnValue.getRequired("token", token);
        mToken = QString::fromStdString(token);
        response.returnValue.getOr("expiryTime", mExpiryTime, uint64_t(0), uint64_t(0));
        api.sendUpdateObjectUserData(token, "linkAddress", &mLinkAddress);
    } catch (const APIError& error) {
        mError = tr("Failed to create shared link: %1").arg(QString::fromUtf8(error.what()));
    }
}
