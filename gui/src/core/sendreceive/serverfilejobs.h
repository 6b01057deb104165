#pragma once

#include "core/sendreceive/serverfilerequest.h"

#include <QObject>

#include <functional>
#include <list>
#include <string>

// The owner of the page's short file commands (write-access checks, test files): each runs as a
// ServerFileRequest and reports its answer to its continuation on the GUI thread. Requests still
// running when the owner goes are stopped by their deleter, and their continuations never run.
class ServerFileJobs : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(int answer, const std::string& failure)>;

    explicit ServerFileJobs(QObject* parent = nullptr);
    ~ServerFileJobs() override;

    void run(const Location& location, const std::string& name, ServerFileRequest::Job job, int failedAnswer,
             Done done);
    // Requests that have not reported yet.
    int runningCount() const { return int(mRunning.size()); }

signals:
    // After a continuation has run; the count has gone down already.
    void jobFinished();

private:
    std::list<ServerFileRequestPtr> mRunning;
};
