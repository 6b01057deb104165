#pragma once

#include "arch/Logger.h"

#include <mutex>
#include <string>
#include <vector>

// Collects every log line (all levels enabled) while it lives, from any thread, and restores
// the previous logger settings afterwards.
class LogCapture {
public:
    LogCapture()
        : mSaved(logSettings())
    {
        LogSettings settings;
        settings.callback = &LogCapture::collect;
        settings.user = this;
        settings.stream = nullptr;
        settings.mask = 0x7f;
        installLogSettings(settings);
    }
    ~LogCapture() { installLogSettings(mSaved); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines so far, each with its line end.
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mLines;
    }

    bool hasLineStartingWith(const std::string& start) const
    {
        for (const std::string& line : lines())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

private:
    static void collect(void* user, int, const char* line)
    {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> guard(self->mLock);
        self->mLines.push_back(line);
    }

    LogSettings mSaved;
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
};
