#pragma once

#include "apisocket/ApiSocket.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A sender on a receiver's data port that speaks the data protocol itself, so that a test can
// send what no sending server of ours would: huge ids, endless file lists, more bytes than a
// file's header announced, names that are not UTF-8.
class HostileSender {
public:
    struct Login {
        // A link's token and passphrase, or else a user's name and password.
        std::string token;
        std::string passphrase;
        std::string userName;
        std::string password;
        std::string transferId = "T-hostile";
        std::string destinationPath = "/";
        uint32_t flags = 0;
        std::map<std::string, std::string> userData;
    };
    struct Reply {
        std::string type;
        std::string message;
    };
    // One file's outcome as the receiver reported it in "filesDone".
    struct Outcome {
        uint64_t at = 0;
        std::string error;
    };

    // Connects to port on address (TLS unless address is 127.0.0.1), says hello and logs in;
    // the receiver's answer ("welcome", or "refused" with its message).
    Reply logIn(const std::string& address, uint16_t port, const Login& login);

    // A file header announcing size bytes, then data in chunks and the end-of-file marker.
    bool sendFile(const std::string& path, uint64_t size, const std::string& data = {});
    // Many files' headers and end markers in one write: far quicker than one by one.
    bool sendEmptyFiles(const std::vector<std::string>& paths);
    // "end", then what the receiver answers until it ends: "done" or "abort".
    Reply finish();
    // Each file reported with an error so far (read by finish).
    const std::vector<Outcome>& failures() const { return mFailures; }
    void close() { mSocket.close(); }

private:
    bool sendMessage(const std::string& json);
    static std::string frame(const std::string& json);

    ApiSocket mSocket;
    uint64_t mConfirmed = 0;
    std::vector<Outcome> mFailures;
};
