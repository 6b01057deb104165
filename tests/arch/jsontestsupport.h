#pragma once

#include "arch/Logger.h"

#include <string>
#include <vector>

// Captures every log line (all levels enabled) for the lifetime of the object.
class LogCapture {
public:
    struct Line {
        int level;
        std::string text;
    };

    LogCapture()
    {
        mSaved = logSettings();
        LogSettings settings;
        settings.callback = &LogCapture::capture;
        settings.user = this;
        settings.stream = nullptr;
        settings.mask = 0x7f;
        installLogSettings(settings);
    }
    ~LogCapture() { installLogSettings(mSaved); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The texts logged so far, without their line ends; clears the capture.
    std::vector<std::string> take()
    {
        std::vector<std::string> texts;
        for (const Line& line : mLines)
            texts.push_back(line.text.substr(0, line.text.find_last_not_of('\n') + 1));
        mLines.clear();
        return texts;
    }
    const std::vector<Line>& lines() const { return mLines; }

private:
    static void capture(void* user, int level, const char* line)
    {
        static_cast<LogCapture*>(user)->mLines.push_back({level, line});
    }

    LogSettings mSaved;
    std::vector<Line> mLines;
};
