#pragma once

#include "arch/Logger.h"

#include <mutex>
#include <string>
#include <vector>

// Collects every log line (all levels enabled) while it lives, from any thread, and restores
// the previous logger settings afterwards; its end waits for a line another thread is handing it.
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

    struct Entry {
        int level;
        std::string text; // with its line end
    };

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mEntries;
    }

    // The lines so far, each with its line end.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> texts;
        for (const Entry& entry : entries())
            texts.push_back(entry.text);
        return texts;
    }

    // The lines so far without their line ends; clears the capture.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<std::string> texts;
        for (const Entry& entry : mEntries)
            texts.push_back(entry.text.substr(0, entry.text.find_last_not_of('\n') + 1));
        mEntries.clear();
        return texts;
    }

    bool hasLineStartingWith(const std::string& start) const
    {
        for (const std::string& line : lines())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

private:
    static void collect(void* user, int level, const char* line)
    {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> guard(self->mLock);
        self->mEntries.push_back({level, line});
    }

    LogSettings mSaved;
    mutable std::mutex mLock;
    std::vector<Entry> mEntries;
};
