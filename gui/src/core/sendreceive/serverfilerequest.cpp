#include "core/sendreceive/serverfilerequest.h"

ServerFileRequest::ServerFileRequest(const Location& location, const std::string& name, Job job, int failedAnswer)
    : AsyncAPIRequest(name, location.mAddress.toStdString(), location.mApiControlPort, location.mLogin,
                      location.hostIdentityForCheck(), location.certificateCheck())
    , mJob(std::move(job))
    , mAnswer(failedAnswer)
{
}

void ServerFileRequest::request(zx::velmorant::API& api)
{
    if (!mAuthorized) {
        mFailure = mMessage;
        return;
    }
    // The job sees the connection as the shared pointer the file commands take; this request
    // owns the connection and outlives the call.
    const std::shared_ptr<zx::velmorant::API> shared(&api, [](zx::velmorant::API*) {});
    mAnswer = mJob(shared, mFailure);
}

void ServerFileRequest::onError(zx::velmorant::API&, const zx::velmorant::APIError& error)
{
    mFailure = error.what();
}
