/*
 * Keeps each request in mRunning from before its start until its completed signal, when the
 * request leaves the list, the continuation gets its answer and jobFinished follows.
 */
#include "core/sendreceive/serverfilejobs.h"

#include <algorithm>

ServerFileJobs::ServerFileJobs(QObject* parent)
    : QObject(parent)
{
}

ServerFileJobs::~ServerFileJobs()
{
    // Disconnected before the list lets go of them, so a completed raised while they stop cannot
    // reach this half-destroyed object.
    for (const ServerFileRequestPtr& request : mRunning)
        QObject::disconnect(request.get(), nullptr, this, nullptr);
    mRunning.clear();
}

void ServerFileJobs::run(const Location& location, const std::string& name, ServerFileRequest::Job job,
                         int failedAnswer, Done done)
{
    ServerFileRequestPtr request(new ServerFileRequest(location, name, std::move(job), failedAnswer),
                                 AsyncAPIRequest::Deleter());
    ServerFileRequest* raw = request.get();
    mRunning.push_back(request);
    connect(raw, &AsyncAPIRequest::completed, this, [this, raw, done = std::move(done)](int) {
        const auto found = std::find_if(mRunning.begin(), mRunning.end(),
                                        [raw](const ServerFileRequestPtr& item) { return item.get() == raw; });
        if (found == mRunning.end())
            return;
        // Holds the request while done reads it, since the erase may drop the last other
        // reference.
        const ServerFileRequestPtr keep = *found;
        mRunning.erase(found);
        if (done)
            done(keep->answer(), keep->failure());
        emit jobFinished();
    });
    raw->startOnce();
}
