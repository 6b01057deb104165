#pragma once

#include "support/logcapture.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
        : mPath(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("arch-os-%%%%-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(mPath);
    }
    ~TempFolder()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const boost::filesystem::path& path() const { return mPath; }
    std::string text() const { return mPath.string(); }

private:
    boost::filesystem::path mPath;
};

// Sets (or with a null value removes) one environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : mName(name)
    {
        const char* old = std::getenv(name);
        mHadValue = old != nullptr;
        if (old)
            mOldValue = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (mHadValue)
            setenv(mName.c_str(), mOldValue.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::string mOldValue;
    bool mHadValue = false;
};
