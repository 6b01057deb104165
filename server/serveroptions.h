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
    // An inherited pipe's write end: "ready" goes there once the server serves, then it closes.
    int readyFd = -1;
    // An inherited pipe's read end whose writer is the starting process: when that process ends,
    // however it ends, the pipe reads end-of-file and the server stops (test stand-ins).
    int parentPipeFd = -1;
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
    // Host names (of destinations, listen addresses) are looked up only when this is set or the
    // server is the desktop client's own (it has a pre-established connection); otherwise only
    // literal addresses are accepted.
    bool resolveHostNames = false;
    std::string stateDir;
    std::string usersFile;
    std::vector<std::string> roots; // "name=path"
    uint32_t apiVersion = 70;
    // Test knob: command name -> milliseconds to wait before answering it.
    std::map<std::string, int> commandDelays;
    // The address of this server's web download service and the size from which browsers are
    // warned; an empty address offers no web downloads.
    std::string webShareUrl;
    uint64_t webShareWarnSize = 0;
    // Test knob: the answer to "duAsync" leaves out "du".
    bool duWithoutSize = false;
    // Answers discovery probes on every local address, so that a broadcast reaches it.
    bool discoveryAnyAddress = false;
    // Test knob: the answer to "getServerInfo" leaves out "revision".
    bool infoWithoutRevision = false;
    // Test knob: discovery answers with a faulty reply: "wrong-nonce", "short" or "long".
    std::string discoveryReplyFault;
    // Test knob: destinations report a receive time this many seconds before they were made and
    // never advance it, as for a receiver that stopped answering. Negative: off.
    int frozenRecvTimeSeconds = -1;
    // Test knob: destinations created without a rate send at this many kbit/s, so a transfer
    // stays running long enough to be watched. Negative: no limit.
    double defaultSendRate = -1.0;
    // Test knob: "send.getManifestFiles" answers with no files ("empty") or fails ("fail").
    std::string manifestFilesMode;
    // Test knob: "getEventLog" fails.
    bool eventLogFails = false;
    // Test knob: "transferFileFlags" marks every file skipped (0x08) and has one entry more than
    // the manifest has files.
    bool wrongFlagsCount = false;
    // Test knob: this many made-up web downloads for callers that see every user's transfers;
    // others are refused for their permissions. Zero: an empty list for everyone.
    uint32_t webDownloads = 0;
    // Ended outgoing transfers whose records outlive a restart.
    uint32_t keptTransfers = 300;
    // Test knob: ended incoming transfers are forgotten after this many seconds. Zero: a day.
    uint32_t endedIncomingSeconds = 0;
    // Test knob: data connections ask for socket buffers of this many bytes, as a kernel that
    // grants less than asked would give them. Zero: the usual size.
    uint32_t dataBufferBytes = 0;
    // Test knob: the log file is begun afresh at this size. Zero: the usual size.
    uint64_t logLimitBytes = 0;
    // A file that gets one JSON line per command received, secrets masked. Empty: none.
    std::string commandLogPath;
    // Test knob: "command" or "command@N" (only its Nth call) -> the message it fails with.
    std::map<std::string, std::string> commandFailures;
    // errorType of a command's injected failures, by command name.
    std::map<std::string, std::string> commandFailureTypes;
    // Test knob: the receive ports "getServerInfo" reports: empty for the real one, "none" for no
    // port key at all, "port-only" for "receiverPort" alone, or a comma-separated list of ports.
    std::string receiverPorts;
    // Test knob: "getServerInfo" reports no TCP data plane ("tcpDataPort" 0).
    bool noTcpDataPort = false;
    // Test knob for the client's wait for a registration: a destination without an address
    // reports its receiver registered from this "send.getDestination" poll on, whether or not it
    // holds a registration (nothing dials in without one). Negative: only a live one counts.
    int reverseRegistrationPolls = -1;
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
