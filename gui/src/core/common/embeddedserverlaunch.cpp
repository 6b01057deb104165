/*
 * Starts the embedded server as a child process, joined to the client by a loopback TCP connection
 * that exists before the child does. startEmbeddedServer() builds the listener and both connected
 * ends, and passes the server's descriptors by number on its command line, together with the write
 * end of a pipe. finishEmbeddedServerLaunch() reads that pipe until a line, end of file or the
 * time limit, then hands over the client end if the process is running. The caller can do other
 * work between the two calls.
 */
#include "core/common/embeddedserverlaunch.h"

#include "arch/Logger.h"
#include "arch/Process.h"
#include "arch/TextUtil.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kExchangeLimit = std::chrono::milliseconds(100);
// A server that neither serves nor ends within this long is let be: the connection tells later.
constexpr int kReadyLimitMs = 10000;

bool sameEndpoint(const zx::NetAddress& a, const zx::NetAddress& b)
{
    return a.ipv4() == b.ipv4() && a.port() == b.port();
}

// Errors that mean "try again" on a non-blocking socket, as opposed to a broken connection.
bool retryable(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// Sends exactly 4 bytes and copes with short writes: if 3 go out first, the next call starts at
// value + 3 for the last one. The time limit is checked only after a call that sent nothing.
bool sendValue(const Socket& socket, const unsigned char* value)
{
    size_t sent = 0;
    const auto start = Clock::now();
    while (sent < 4) {
        long n = sendNoSignal(socket.handle(), value + sent, 4 - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && !retryable(errno))
            return false;
        if (Clock::now() - start > kExchangeLimit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool receiveValue(const Socket& socket, unsigned char* value)
{
    size_t received = 0;
    const auto start = Clock::now();
    while (received < 4) {
        // MSG_DONTWAIT returns at once even on a blocking socket, so the time limit below stays in
        // force.
        long n = ::recv(socket.handle(), value + received, 4 - received, MSG_DONTWAIT);
        if (n > 0) {
            received += size_t(n);
            continue;
        }
        // Unlike in sendValue(), zero is final: the peer has closed its end and the rest of the 4
        // bytes cannot come.
        if (n == 0 || !retryable(errno))
            return false;
        if (Clock::now() - start > kExchangeLimit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Socket makeLoopbackSocket()
{
    Socket socket = Socket::createTcp();
    if (socket.isValid())
        socket.setNoDelay(true);
    return socket;
}

// One attempt to accept the pending connection and prove it is ours.
bool acceptAndVerify(SocketTriple& triple)
{
    if (pollSocket(triple.listener, PollResult::WaitRead, 100) != PollResult::Readable)
        return false;
    int accepted;
    do {
        // Close-on-exec is set in the same call, so there is no moment in which a child started by
        // another thread could inherit the descriptor.
        accepted = ::accept4(triple.listener.handle(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0)
        return false;
    Socket serverEnd(accepted);
    serverEnd.setNoDelay(true);
    serverEnd.setNonBlocking(true);
    // The client's connect was started without waiting; writable means that it has finished, so
    // its peer address can be read.
    if (pollSocket(triple.clientEnd, PollResult::WaitWrite, 100) != PollResult::Writable)
        return false;
    if (!verifySocketPair(triple.clientEnd, serverEnd))
        return false;
    // Non-blocking mode served only the time-limited set-up; both ends go back to blocking before
    // they are handed on.
    triple.clientEnd.setNonBlocking(false);
    serverEnd.setNonBlocking(false);
    triple.serverEnd = std::move(serverEnd);
    return true;
}

enum class Readiness { Ready, Ended, Silent };

// Waits for the server's "ready" line on the pipe. The pipe closing without it means the server
// ended (or is ending); Silent: nothing came in time.
Readiness awaitReadyLine(int readFd)
{
    // One deadline covers the whole line: bytes that trickle in do not extend it, since each round
    // polls only for the time left.
    const auto limit = Clock::now() + std::chrono::milliseconds(kReadyLimitMs);
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        if (left <= 0)
            return Readiness::Silent;
        pollfd entry{readFd, POLLIN, 0};
        const int polled = ::poll(&entry, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return Readiness::Silent;
        char buffer[64];
        const ssize_t n = ::read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Readiness::Ended;
        text.append(buffer, size_t(n));
    }
    // rfind() from position 0 tests only the beginning: "ready\n" followed by more text is Ready,
    // while any other first line counts as Ended.
    return text.rfind("ready\n", 0) == 0 ? Readiness::Ready : Readiness::Ended;
}

std::string joinArguments(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const auto& argument : arguments)
        text += argument + " ";
    return text;
}

} // namespace

std::string clientRevisionText()
{
    return "2651";
}

boost::filesystem::path embeddedServerProgram(const boost::filesystem::path& executableFolder)
{
    return executableFolder / "server" / "velmorant-embedded-server";
}

// Descriptors travel as decimal numbers, so they must be open in the child under those same
// numbers.
std::vector<std::string> embeddedServerArguments(const boost::filesystem::path& executableFolder,
                                                 const EmbeddedServerSettings& settings, int listener,
                                                 int serverEnd)
{
    std::vector<std::string> arguments = {
        embeddedServerProgram(executableFolder).string(),
        "server",
        "--pre-established-listener", std::to_string(unsigned(listener)),
        "--pre-established-connection", std::to_string(unsigned(serverEnd)),
        "--recv-port", std::to_string(settings.receivePort),
        "--default-file-driver", settings.fileDriver,
        "--max-file-write-cache-size", std::to_string(settings.fileWriteCacheSize),
        "--client-revision", clientRevisionText(),
        "--encryption-state-dir", (settings.appDataDir / "identity").string(),
        "--durable-state-dir", (settings.appDataDir / "durable").string(),
    };
    // Port 9000 yields both "--recv-port 9000" and "--recv-tcp-port 9000"; port 0 yields
    // "--recv-port 0" alone.
    if (settings.receivePort != 0) {
        arguments.push_back("--recv-tcp-port");
        arguments.push_back(std::to_string(settings.receivePort));
    } else {
        LOG_INFO("Receive port is OS-assigned, so the embedded server starts without a TCP data plane: "
                 "--recv-tcp-port has no spelling for an ephemeral port. Transfers to this machine will use QUIC only.");
    }
    if (!settings.serverLogPath.empty()) {
        arguments.push_back("--log");
        arguments.push_back(settings.serverLogPath);
    }
    if (settings.logLevel >= 0) {
        arguments.push_back("--log-level");
        arguments.push_back(std::to_string(settings.logLevel));
    }
    if (!settings.telemetry)
        arguments.push_back("--disable-telemetry");
    return arguments;
}

// Proves that two sockets are the ends of one connection: first their addresses must mirror each
// other, then a random value sent into each end must come out of the other.
bool verifySocketPair(const Socket& clientEnd, const Socket& serverEnd)
{
    zx::NetAddress clientLocal, clientPeer, serverLocal, serverPeer;
    if (!clientEnd.localAddress(&clientLocal) || !clientEnd.peerAddress(&clientPeer)
        || !serverEnd.localAddress(&serverLocal) || !serverEnd.peerAddress(&serverPeer))
        return false;
    if (!sameEndpoint(clientLocal, serverPeer) || !sameEndpoint(clientPeer, serverLocal))
        return false;

    unsigned char first[4], second[4];
    if (RAND_bytes(first, 4) != 1 || RAND_bytes(second, 4) != 1) {
        // Empties OpenSSL's error queue for this thread, so that a later, unrelated OpenSSL call
        // does not report this failure as its own.
        ERR_clear_error();
        return false;
    }
    unsigned char atServer[4], atClient[4];
    // One thread plays both sides: both sends come before the receives, and 4 bytes fit in the
    // socket buffers without a reader.
    return sendValue(clientEnd, first) && sendValue(serverEnd, second) && receiveValue(clientEnd, atClient)
           && receiveValue(serverEnd, atServer) && std::memcmp(atServer, first, 4) == 0
           && std::memcmp(atClient, second, 4) == 0;
}

bool makeServerSocketTriple(SocketTriple& triple)
{
    triple.listener = makeLoopbackSocket();
    triple.clientEnd = makeLoopbackSocket();
    // The client end must not block, because this same thread has to go on and accept its
    // connection.
    if (!triple.listener.isValid() || !triple.clientEnd.isValid() || !triple.clientEnd.setNonBlocking(true))
        return false;

    // Port 0 lets the system pick a free port; localAddress() reads the chosen one back into bound
    // for the connect below.
    zx::NetAddress loopback(INADDR_LOOPBACK, 0);
    zx::NetAddress bound;
    if (::bind(triple.listener.handle(), loopback.sockAddr(), socklen_t(loopback.length())) != 0
        || ::listen(triple.listener.handle(), SOMAXCONN) != 0 || !triple.listener.localAddress(&bound))
        return false;

    // The kernel completes the connection against the listen queue before accept() is called.
    // EINPROGRESS is the normal answer of a non-blocking connect, not a failure.
    if (::connect(triple.clientEnd.handle(), bound.sockAddr(), socklen_t(bound.length())) != 0
        && errno != EINPROGRESS && errno != EWOULDBLOCK && errno != EAGAIN)
        return false;

    // Each try takes the next connection from the queue, so a foreign one that got in first costs
    // one try and not the launch.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (acceptAndVerify(triple))
            return true;
    }
    // Closing the sockets may overwrite errno, so the value from the failed attempt is kept and
    // put back for the caller.
    const int error = errno;
    triple.clientEnd.close();
    triple.listener.close();
    errno = error;
    return false;
}

EmbeddedServerStart::~EmbeddedServerStart()
{
    // Covers a start that was never finished or whose process did not start;
    // finishEmbeddedServerLaunch() sets readyFd to -1 after its own close.
    if (readyFd >= 0)
        ::close(readyFd);
}

void startEmbeddedServer(Process& process, const boost::filesystem::path& executableFolder,
                         const EmbeddedServerSettings& settings, EmbeddedServerStart& start)
{
    SocketTriple triple;
    if (!makeServerSocketTriple(triple)) {
        LOG_ERROR("Failed to create embedded server sockets: %s", systemErrorText(0).c_str());
        return;
    }
    int readyPipe[2];
    // Both pipe ends are close-on-exec; only the write end is named in the list given to
    // process.start() below.
    if (::pipe2(readyPipe, O_CLOEXEC) != 0) {
        LOG_ERROR("Failed to create the embedded server's ready pipe: %s", systemErrorText(0).c_str());
        return;
    }
    const std::string program = embeddedServerProgram(executableFolder).string();
    LOG_INFO("Launching server: %s", program.c_str());
    start.arguments =
        embeddedServerArguments(executableFolder, settings, triple.listener.handle(), triple.serverEnd.handle());
    start.arguments.push_back("--ready-fd");
    start.arguments.push_back(std::to_string(readyPipe[1]));

    // If the client dies without its shutdown, the server ends too instead of running on alone.
    process.setParentDeathSignal(SIGTERM);
    start.started =
        process.start(start.arguments, {triple.listener.handle(), triple.serverEnd.handle(), readyPipe[1]});
    ::close(readyPipe[1]);
    // The parent's copy of the write end is closed by now. If it stayed open, the server's exit
    // would never show as end of file on this read end.
    start.readyFd = readyPipe[0];
    start.clientEnd = std::move(triple.clientEnd);
    if (!start.started)
        LOG_ERROR("Failed to launch embedded server.");
}

bool finishEmbeddedServerLaunch(Process& process, EmbeddedServerStart& start, Socket& clientEnd)
{
    if (!start.started)
        return false;
    const Readiness readiness = awaitReadyLine(start.readyFd);
    ::close(start.readyFd);
    start.readyFd = -1;
    if (readiness == Readiness::Silent)
        LOG_WARNING("Embedded server has not said it is ready in %d ms; going on.", kReadyLimitMs);
    else if (readiness == Readiness::Ended)
        process.waitFor(1000); // the pipe closes as it exits: collect its exit code
    // The process state decides, not the line: a silent server that still runs counts as launched.
    // On failure the caller's clientEnd is left untouched.
    if (process.isRunning()) {
        clientEnd = std::move(start.clientEnd);
        return true;
    }
    const int code = process.exitCode();
    LOG_ERROR("Embedded server exited immediately (code %d). It was launched as:", code);
    LOG_ERROR("  %s", joinArguments(start.arguments).c_str());
    if (code == 64) {
        LOG_ERROR("  Exit code 64 means it rejected an argument. Note the embedded server keeps its OWN option "
                  "list, a subset of `velmorant server`'s -- an option valid there is not automatically valid "
                  "here. The reason was appended to the server log.");
    }
    return false;
}

bool launchEmbeddedServer(Process& process, const boost::filesystem::path& executableFolder, Socket& clientEnd,
                          const EmbeddedServerSettings& settings)
{
    EmbeddedServerStart start;
    startEmbeddedServer(process, executableFolder, settings, start);
    return finishEmbeddedServerLaunch(process, start, clientEnd);
}

void stopEmbeddedServer(Process& process, int waitMs)
{
    if (process.pid() < 0)
        return;
    // With the default of 5000 the server gets five seconds to end by itself before kill().
    process.waitFor(waitMs);
    if (process.isRunning()) {
        LOG_DEBUG("Embedded server has not shut down in time: killing.");
        process.kill();
    }
}
