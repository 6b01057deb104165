#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// The server's log file, begun afresh when it reaches its size limit: the full file is kept as
// "<path>.1" (replacing the one before), so the log never takes much more than twice the limit.
class RollingLog {
public:
    static constexpr uint64_t kDefaultLimit = uint64_t(16) << 20;

    RollingLog() = default;
    ~RollingLog();
    RollingLog(const RollingLog&) = delete;
    RollingLog& operator=(const RollingLog&) = delete;

    bool open(const std::string& path, uint64_t limit);
    void close();
    void write(const char* line);
    // A log callback for the logger: user is the RollingLog.
    static void sink(void* user, int level, const char* line);

private:
    void roll();

    std::mutex mMutex;
    std::string mPath;
    uint64_t mLimit = kDefaultLimit;
    uint64_t mSize = 0;
    FILE* mFile = nullptr;
};
