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

// Starts the embedded server with exactly the listener, the server end and a ready pipe
// inherited, and waits for its "ready" line; true when it runs, and then clientEnd owns the
// client's end of the connection. A server that ends first is a failed launch.
bool launchEmbeddedServer(Process& process, const boost::filesystem::path& executableFolder, Socket& clientEnd,
                          const EmbeddedServerSettings& settings);

// Waits up to waitMs for the embedded server to end after its terminate command, then kills it
// (exit code 255). Afterwards no child is held.
void stopEmbeddedServer(Process& process, int waitMs = 5000);
