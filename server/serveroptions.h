#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Everything the command line can set. The first block is what the desktop client passes to its
// embedded server; the rest serves standalone instances and tests.
struct ServerOptions {
    int preEstablishedListener = -1;
    int preEstablishedConnection = -1;
    uint16_t recvPort = 0;
    std::string defaultFileDriver = "mem_map";
    uint64_t maxFileWriteCacheSize = 0;
    std::string clientRevision;
    std::string encryptionStateDir;
    std::string durableStateDir;
    uint16_t recvTcpPort = 0;
    std::string logPath;
    int logLevel = 3;
    bool disableTelemetry = false;

    std::string apiAddress = "127.0.0.1";
    uint16_t apiPort = 8886;
    std::string stateDir;
    std::string usersFile;
    std::vector<std::string> roots; // "name=path"
    uint32_t apiVersion = 70;
    // Test knob: command name -> milliseconds to wait before answering it.
    std::map<std::string, int> commandDelays;
    // Test knob: the answer to "duAsync" leaves out "du".
    bool duWithoutSize = false;
    // Answers discovery probes on every local address, so that a broadcast reaches it.
    bool discoveryAnyAddress = false;
    // Test knob: the answer to "getServerInfo" leaves out "revision".
    bool infoWithoutRevision = false;
    // Test knob: discovery answers with a faulty reply: "wrong-nonce", "short" or "long".
    std::string discoveryReplyFault;
};

// Exit code for a command line the server does not accept.
constexpr int kExitBadArguments = 64;

struct OptionsResult {
    bool ok = false;
    bool helpShown = false;
    std::string error;
    ServerOptions options;
};

// Parses argv (argv[0] the program, argv[1] the mode "server"). Never throws.
OptionsResult parseServerOptions(int argc, const char* const* argv);

// The value of "--log" if argv names one, even when the rest of the line is bad, so that the
// reason for refusing it can still go to the log the caller asked for.
std::string findLogPath(int argc, const char* const* argv);

// The help text listing every option.
std::string serverOptionsHelp();

// Logger mask for a level number: 0 none ... 6 (or negative) everything.
int logMaskForLevel(int level);
