// velmorant-embedded-server: the stand-in server. Runs until "terminate" or a signal.

#include "server/apiserver.h"
#include "server/commandregistry.h"
#include "server/commands/allcommands.h"
#include "server/rollinglog.h"
#include "server/secretfiles.h"
#include "server/serveridentity.h"
#include "server/serveroptions.h"
#include "server/serverstate.h"
#include "server/transfer/transfermanager.h"
#include "server/usersfile.h"
#include "server/userstore.h"

#include "apisocket/ApiSecurityContext.h"
#include "arch/Logger.h"

#include <openssl/rand.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitFailure = 1;

FILE* openLog(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}

void installLog(FILE* file, int level)
{
    LogSettings settings;
    settings.stream = file ? file : stderr;
    settings.mask = logMaskForLevel(level);
    installLogSettings(settings);
}

void installRollingLog(RollingLog* log, int level)
{
    LogSettings settings;
    settings.stream = log ? nullptr : stderr;
    settings.callback = log ? RollingLog::sink : nullptr;
    settings.user = log;
    settings.mask = logMaskForLevel(level);
    installLogSettings(settings);
}

int refuseArguments(int argc, char** argv, const std::string& reason)
{
    const std::string logPath = findLogPath(argc, argv);
    FILE* log = logPath.empty() ? nullptr : openLog(logPath);
    installLog(log, 3);
    LOG_ERROR("Refusing the command line: %s", reason.c_str());
    if (log)
        std::fprintf(stderr, "velmorant-embedded-server: %s\n", reason.c_str());
    return kExitBadArguments;
}

// An inherited descriptor must be a socket; ours from now on, and not to be passed further.
bool adoptInherited(int fd, const char* option, std::string* error)
{
    struct stat info {};
    if (fd < 0)
        return true;
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        *error = std::string(option) + " " + std::to_string(fd) + " is not an open socket";
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

bool adoptPipe(int fd, const char* option, std::string* error)
{
    struct stat info {};
    if (fd < 0)
        return true;
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        *error = std::string(option) + " " + std::to_string(fd) + " is not an open pipe";
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

// Tells the launching client that requests are served from now on; a server that ends before
// this closes the pipe unsaid, which the client reads as a failed start.
void announceReady(int fd)
{
    if (fd < 0)
        return;
    static const char kLine[] = "ready\n";
    ssize_t n;
    do {
        n = ::write(fd, kLine, sizeof kLine - 1);
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof kLine - 1))
        LOG_WARNING("Cannot tell the client that the server is ready: %s", std::strerror(errno));
    ::close(fd);
}

std::string localUserName()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return "local";
}

bool makeLocalAuthKey(std::string* key)
{
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    static const char kDigits[] = "0123456789abcdef";
    key->clear();
    for (unsigned char byte : bytes) {
        *key += kDigits[byte >> 4];
        *key += kDigits[byte & 15];
    }
    return true;
}

// Where a standalone instance tells which port it listens on (useful with --api-port 0).
void writePortFile(const ServerOptions& options, uint16_t port)
{
    std::string error;
    if (!makePrivateFolder(options.durableStateDir, &error)
        || !writePrivateFile(options.durableStateDir + "/api-port", std::to_string(port) + "\n", &error))
        LOG_WARNING("%s", error.c_str());
}

// Every connection takes a descriptor; the usual soft limit of 1,024 is far below what a server
// is allowed (the hard limit).
void raiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            LOG_WARNING("Cannot raise the open-file limit: %s", std::strerror(errno));
    }
}

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    // Not a stop: a test asks the instance to drop its live connections.
    sigaddset(&set, SIGUSR1);
    return set;
}

// True once the starting process's end of the pipe is closed: it ended, even by a crash.
bool parentEnded(int fd)
{
    if (fd < 0)
        return false;
    pollfd watched {fd, POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0)
        return false;
    char byte;
    return ::read(fd, &byte, 1) == 0;
}

void waitForStop(ServerState& state, ApiServer& server, int parentPipeFd)
{
    const sigset_t signals = stopSignals();
    const timespec slice {0, 100 * 1000 * 1000};
    while (!state.stopRequested()) {
        if (parentEnded(parentPipeFd)) {
            LOG_INFO("Stopping: the starting process ended");
            return;
        }
        const int signal = ::sigtimedwait(&signals, nullptr, &slice);
        if (signal == SIGUSR1) {
            LOG_INFO("Dropping every live connection on signal %d", signal);
            server.dropConnections();
        } else if (signal > 0) {
            LOG_INFO("Stopping on signal %d", signal);
            return;
        }
    }
}

int serve(const ServerOptions& options)
{
    ServerIdentity identity;
    std::string error;
    if (!identity.loadOrCreate(options.encryptionStateDir, &error)) {
        LOG_ERROR("No server identity: %s", error.c_str());
        return kExitFailure;
    }
    UserRecord localUser;
    localUser.name = localUserName();
    // The same id for the launching client's connection and for a login with the local key.
    localUser.userId = localUser.name;
    localUser.superuser = true;
    localUser.wrangler = true;
    localUser.sandboxed = false;
    localUser.permissions = ~uint64_t(0);
    std::string localAuthKey;
    if (!makeLocalAuthKey(&localAuthKey)) {
        LOG_ERROR("Cannot draw random bytes for the local login key.");
        return kExitFailure;
    }
    UserStore users;
    if (!options.usersFile.empty() && !loadUsersFile(options.usersFile, users, &error)) {
        LOG_ERROR("%s", error.c_str());
        return kExitFailure;
    }
    // The machine owner's account must keep working with the local login key.
    if (users.find(localUser.name))
        LOG_WARNING("The users file names the local user \"%s\"; its password there is ignored.", localUser.name.c_str());
    users.addUser(localUser, localAuthKey);

    ServerState state(options, identity, users, localUser, localAuthKey);
    TransferManager transfers(state);
    if (!transfers.start(&error)) {
        LOG_ERROR("Cannot receive transfers: %s", error.c_str());
        return kExitFailure;
    }
    state.setTransfers(&transfers);
    CommandRegistry registry;
    registerAllCommands(registry);
    ApiServer server(state, registry);
    if (!server.start(&error)) {
        LOG_ERROR("Cannot start serving: %s", error.c_str());
        return kExitFailure;
    }
    writePortFile(options, server.port());
    announceReady(options.readyFd);
    waitForStop(state, server, options.parentPipeFd);
    server.stop();
    transfers.stop();
    LOG_INFO("Stopped.");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const OptionsResult parsed = parseServerOptions(argc, argv);
    if (!parsed.ok)
        return refuseArguments(argc, argv, parsed.error);
    if (parsed.helpShown) {
        std::fputs(serverOptionsHelp().c_str(), stdout);
        return 0;
    }
    const ServerOptions& options = parsed.options;
    std::string error;
    if (!adoptInherited(options.preEstablishedListener, "--pre-established-listener", &error)
        || !adoptInherited(options.preEstablishedConnection, "--pre-established-connection", &error)
        || !adoptPipe(options.readyFd, "--ready-fd", &error)
        || !adoptPipe(options.parentPipeFd, "--parent-pipe-fd", &error))
        return refuseArguments(argc, argv, error);

    // Rolled by size, so that no flood of lines fills the disk.
    RollingLog log;
    const bool logOpen = !options.logPath.empty()
        && log.open(options.logPath, options.logLimitBytes ? options.logLimitBytes : RollingLog::kDefaultLimit);
    installRollingLog(logOpen ? &log : nullptr, options.logLevel);
    if (!options.logPath.empty() && !logOpen)
        LOG_WARNING("Cannot open the log file %s; logging to standard error.", options.logPath.c_str());

    // Every thread started from here on inherits the blocked stop signals; main waits for them.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    raiseOpenFileLimit();
    ApiSecurityContext::initialize();
    const int code = serve(options);
    ApiSecurityContext::shutdown();
    installLog(nullptr, 0);
    log.close();
    return code;
}
