#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace qv {
class JsonNode;
}

// The record of every command an instance received, for tests and for whoever debugs a client:
// one JSON line {"request": ..., "parameters": {...}} per command, in the order they arrived.
// Every non-empty string under a secret-looking name ("password", "token", "key" ...) is written
// as "***", and so is a link's token where a command names the link by it ("id" of
// "send.updateObjectUserData"), so the file never holds a credential.
class CommandLog {
public:
    // An empty path records nothing.
    explicit CommandLog(const std::string& path);
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    bool enabled() const { return mFile != nullptr; }
    void record(const std::string& command, const qv::JsonNode* parameters);

private:
    std::mutex mLock;
    FILE* mFile = nullptr;
};
