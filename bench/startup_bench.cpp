// A later start of the client (identity, store and logs folder already made), with a warm disk
// cache:
//
// - BM_LaterStartToMainWindow: from starting the process to its log saying the main window is
//   shown, offscreen.
// - BM_CommandToWindowMapped: from spawning the process to its first window mapped on an X server
//   of the bench's own (Xvfb), for the client and, in the same rounds, for a minimal Qt Widgets
//   program (bench/minimalwindow.cpp). "ratio" is the client's time over the minimal program's.
//   session_bus:1 gives both a D-Bus session bus of the bench's own, as in a desktop session;
//   session_bus:0 gives them none, as on a bare X server.
//
//   VELMORANT_BIN_DIR=build/bin build/bin/startup_bench
#include "support/clientrun.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using test_support::ClientRun;
using Clock = std::chrono::steady_clock;

const char kShown[] = "Main window shown";

size_t shownCount(const ClientRun& run)
{
    const std::string logs = run.clientLogs();
    size_t count = 0;
    for (size_t at = logs.find(kShown); at != std::string::npos; at = logs.find(kShown, at + 1))
        ++count;
    return count;
}

// Starts the client and waits for its main window; seconds from the start, or -1.
double startUntilShown(ClientRun& run, pid_t& pid)
{
    const size_t before = shownCount(run);
    const auto start = Clock::now();
    pid = run.start({});
    const auto limit = start + std::chrono::seconds(30);
    while (shownCount(run) == before) {
        if (Clock::now() > limit)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void quit(pid_t pid)
{
    ::kill(pid, SIGTERM);
    ClientRun::waitForExit(pid, 30000);
}

void BM_LaterStartToMainWindow(benchmark::State& state)
{
    ClientRun run;
    pid_t pid = -1;
    // The first start makes the server identity, the store and the logs folder.
    if (startUntilShown(run, pid) < 0) {
        state.SkipWithError("the client did not show its main window");
        return;
    }
    quit(pid);
    for (auto _ : state) {
        const double seconds = startUntilShown(run, pid);
        if (seconds < 0) {
            state.SkipWithError("the client did not show its main window");
            break;
        }
        state.SetIterationTime(seconds);
        quit(pid);
    }
}

// A helper program of the bench's own that writes one line on descriptor 3 once it is ready:
// Xvfb its display number, dbus-daemon its address. Stopped by the destructor.
class OwnDaemon {
public:
    explicit OwnDaemon(std::vector<std::string> args)
    {
        int names[2];
        if (::pipe(names) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, names[1], 3);
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(devNull);
        ::close(names[1]);
        pollfd entry{names[0], POLLIN, 0};
        char c = 0;
        while (mPid > 0 && ::poll(&entry, 1, 10000) == 1 && ::read(names[0], &c, 1) == 1 && c != '\n')
            mLine += c;
        ::close(names[0]);
    }

    ~OwnDaemon()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    // Empty when the program could not be started or did not say.
    const std::string& line() const { return mLine; }

private:
    pid_t mPid = -1;
    std::string mLine;
};

// Hears of every top-level window the X server maps.
class MapWatcher {
public:
    explicit MapWatcher(const std::string& display)
        : mConnection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(mConnection))
            return;
        mRoot = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(mConnection, mRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(mConnection);
    }

    ~MapWatcher() { xcb_disconnect(mConnection); }

    bool ok() const { return mRoot != 0; }

    // Forgets what was mapped so far.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection))
            std::free(event);
    }

    // Waits for the next top-level window that is mapped; false at the limit.
    bool waitForMap(Clock::time_point limit)
    {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection)) {
                bool mapped = false;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    mapped = map->event == mRoot && !map->override_redirect;
                }
                std::free(event);
                if (mapped)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(mConnection))
                return false;
            pollfd entry{xcb_get_file_descriptor(mConnection), POLLIN, 0};
            ::poll(&entry, 1, int(left));
        }
    }

private:
    xcb_connection_t* mConnection;
    xcb_window_t mRoot = 0;
};

pid_t spawnMinimal(const std::string& display)
{
    const char* bin = std::getenv("VELMORANT_BIN_DIR");
    const std::string path = std::string(bin ? bin : "build/bin") + "/minimalwindow";
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string e = *entry;
        if (e.rfind("DISPLAY=", 0) != 0 && e.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(e);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* const argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// Seconds from spawning to the first window mapped, or -1; the program is ended afterwards.
template <typename Spawn, typename End>
double spawnUntilMapped(MapWatcher& watcher, Spawn spawn, End end)
{
    watcher.drain();
    const auto start = Clock::now();
    const pid_t pid = spawn();
    if (pid < 0)
        return -1;
    const bool mapped = watcher.waitForMap(start + std::chrono::seconds(30));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    end(pid);
    return mapped ? seconds : -1;
}

// The rounds of BM_CommandToWindowMapped on the server.
void runRounds(benchmark::State& state, const std::string& display)
{
    MapWatcher watcher(display);
    if (!watcher.ok()) {
        state.SkipWithError("cannot watch the X server");
        return;
    }
    ClientRun run;
    run.setDisplay(display);
    const auto client = [&run] { return run.start({}); };
    const auto minimal = [&display] { return spawnMinimal(display); };
    const auto endMinimal = [](pid_t pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    };
    // The first start makes the server identity, the store and the logs folder.
    if (spawnUntilMapped(watcher, client, quit) < 0 || spawnUntilMapped(watcher, minimal, endMinimal) < 0) {
        state.SkipWithError("no window was mapped");
        return;
    }
    double clientTotal = 0;
    double minimalTotal = 0;
    bool clientFirst = true;
    for (auto _ : state) {
        double clientSeconds;
        double minimalSeconds;
        // Turn about, so that neither always runs on a machine the other has just warmed.
        if (clientFirst) {
            clientSeconds = spawnUntilMapped(watcher, client, quit);
            minimalSeconds = spawnUntilMapped(watcher, minimal, endMinimal);
        } else {
            minimalSeconds = spawnUntilMapped(watcher, minimal, endMinimal);
            clientSeconds = spawnUntilMapped(watcher, client, quit);
        }
        clientFirst = !clientFirst;
        if (clientSeconds < 0 || minimalSeconds < 0) {
            state.SkipWithError("no window was mapped");
            break;
        }
        state.SetIterationTime(clientSeconds);
        clientTotal += clientSeconds;
        minimalTotal += minimalSeconds;
    }
    const double n = double(state.iterations());
    if (n > 0 && minimalTotal > 0) {
        state.counters["client_ms"] = 1000 * clientTotal / n;
        state.counters["minimal_qt_ms"] = 1000 * minimalTotal / n;
        state.counters["ratio"] = clientTotal / minimalTotal;
    }
}

// Argument 1: both programs find a session bus (a desktop session); 0: none (a bare X server).
void BM_CommandToWindowMapped(benchmark::State& state)
{
    const OwnDaemon server({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    if (server.line().empty()) {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    std::optional<OwnDaemon> bus;
    if (state.range(0) == 1) {
        bus.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=3"});
        if (bus->line().empty()) {
            state.SkipWithError("no dbus-daemon could be started");
            return;
        }
    }
    // Both programs inherit the bench's environment; the caller's own bus is put back after.
    const char* const callers = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string callersBus = callers ? callers : "";
    if (bus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->line().c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    runRounds(state, ":" + server.line());
    if (callers)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", callersBus.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

BENCHMARK(BM_LaterStartToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CommandToWindowMapped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgName("session_bus")
    ->Arg(1)
    ->Arg(0);

int main(int argc, char** argv)
{
    return benchmachine::runAll(argc, argv);
}
