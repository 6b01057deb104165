#pragma once

#include "arch/Socket.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Process;

// The loopback connection handed to the embedded server: it gets the listener and the server
// end; the client keeps the client end.
struct SocketTriple {
    Socket listener;
    Socket serverEnd;
    Socket clientEnd;
};

struct EmbeddedServerSettings {
    uint16_t receivePort = 0;    // 0: the system chooses
    std::string fileDriver;      // "mem_map" or "raw"
    std::string serverLogPath;   // empty: no server log
    int logLevel = -1;           // below 0: the server's default
    bool telemetry = true;
    uint64_t fileWriteCacheSize = 0;
    boost::filesystem::path appDataDir;
};

// "2651", also passed to the embedded server.
std::string clientRevisionText();

// The embedded server's program: server/velmorant-embedded-server beside the executable.
boost::filesystem::path embeddedServerProgram(const boost::filesystem::path& executableFolder);

std::vector<std::string> embeddedServerArguments(const boost::filesystem::path& executableFolder,
                                                 const EmbeddedServerSettings& settings, int listener,
                                                 int serverEnd);

bool makeServerSocketTriple(SocketTriple& triple);
bool verifySocketPair(const Socket& clientEnd, const Socket& serverEnd);

// A launch under way: the server was started (or failed to start) and its "ready" line is still
// to be read, so that the client can go on with its own start meanwhile.
struct EmbeddedServerStart {
    EmbeddedServerStart() = default;
    EmbeddedServerStart(const EmbeddedServerStart&) = delete;
    EmbeddedServerStart& operator=(const EmbeddedServerStart&) = delete;
    ~EmbeddedServerStart();

    bool started = false;
    int readyFd = -1;
    Socket clientEnd;
    std::vector<std::string> arguments;
};

// Starts the embedded server with exactly the listener, the server end and a ready pipe
// inherited; returns without waiting for it.
void startEmbeddedServer(Process& process, const boost::filesystem::path& executableFolder,
                         const EmbeddedServerSettings& settings, EmbeddedServerStart& start);
// Waits for the started server's "ready" line; true when it runs, and then clientEnd owns the
// client's end of the connection. A server that ends first is a failed launch.
bool finishEmbeddedServerLaunch(Process& process, EmbeddedServerStart& start, Socket& clientEnd);
// Both of the above, one after the other.
bool launchEmbeddedServer(Process& process, const boost::filesystem::path& executableFolder, Socket& clientEnd,
                          const EmbeddedServerSettings& settings);

// Waits up to waitMs for the embedded server to end after its terminate command, then kills it
// (exit code 255). Afterwards no child is held.
void stopEmbeddedServer(Process& process, int waitMs = 5000);
