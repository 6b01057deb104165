#pragma once

#include "core/common/asyncapirequest.h"
#include "core/locations/location.h"

#include <functional>
#include <memory>
#include <string>

// One short file command on a server, off the GUI thread: its own connection and login to the
// Location, the job once, no retry. The job's answer is read after completed(); a failed
// connection or login leaves the answer given at construction.
class ServerFileRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    using Job = std::function<int(const std::shared_ptr<zx::velmorant::API>& api, std::string& message)>;

    ServerFileRequest(const Location& location, const std::string& name, Job job, int failedAnswer);

    // Read on the GUI thread after completed().
    int answer() const { return mAnswer; }
    // The job's message, or why the connection or login failed.
    const std::string& failure() const { return mFailure; }

protected:
    void request(zx::velmorant::API& api) override;
    void onError(zx::velmorant::API& api, const zx::velmorant::APIError& error) override;

private:
    Job mJob;
    int mAnswer;
    std::string mFailure;
};

using ServerFileRequestPtr = std::shared_ptr<ServerFileRequest>;
