// Throughput of one transfer of one large file (2 GB; VELMORANT_BENCH_BYTES to change it) between
// two stand-in instances on loopback, against the baselines a user would judge it by:
// `cat file > /dev/null` (reading alone) and a raw loopback socket copy of the same file
// (reading, one TCP stream), and where socat is installed, socat copying the file over loopback
// TCP as a user would. Plain frames when the receiver is 127.0.0.1, TLS when it is 127.0.0.2. Each copy runs twice: "write" writes the destination file, "nowrite" drops what
// arrives, so that the network path is measured apart from the page cache the written file fills.
// The passes run in rounds (VELMORANT_BENCH_ROUNDS, 2 by default), each round in the opposite
// order from the one before, so that no pass always runs first or last. Every figure is MB/s
// (10^6 bytes) of one run; the summary gives each pass's median over the rounds and its ratios to
// the raw copy and to socat of the same mode.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bin/transfer_bench
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"
#include "apiclient/ServerInfo.h"
#include "arch/Socket.h"
#include "bench/benchmachine.h"
#include "bench/benchrounds.h"
#include "bench/benchstandin.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <boost/filesystem.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zx::velmorant;
using test_support::StandInOptions;
using test_support::StandInServer;

namespace {

using benchrounds::median;
using benchrounds::Pass;
using benchrounds::registerRounds;
using benchrounds::Timing;
using benchstandin::freeLoopbackPort;
using benchstandin::installed;
using benchstandin::logIn;
using benchstandin::startInstance;

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 1 << 20;

// Rates of every run by pass name, for the summary.
std::map<std::string, std::vector<double>> sRates;

uint64_t benchBytes()
{
    const char* text = std::getenv("VELMORANT_BENCH_BYTES");
    return text ? std::strtoull(text, nullptr, 10) : uint64_t(2) << 30;
}

// The folders and the source file, made once for every benchmark.
struct Workspace {
    std::string sendRoot;
    std::string recvRoot;
    std::string source;
    uint64_t size = 0;

    Workspace()
    {
        char sendPattern[] = "/tmp/velmorant-bench-send-XXXXXX";
        char recvPattern[] = "/tmp/velmorant-bench-recv-XXXXXX";
        sendRoot = ::mkdtemp(sendPattern);
        recvRoot = ::mkdtemp(recvPattern);
        source = sendRoot + "/big.bin";
        size = benchBytes();
        std::vector<char> block(kBlock);
        uint64_t state = 88172645463325252ull;
        for (char& byte : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state);
        }
        FILE* file = std::fopen(source.c_str(), "wb");
        for (uint64_t left = size; left > 0;) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
            block[0] = static_cast<char>(left); // no two blocks alike
            std::fwrite(block.data(), 1, piece, file);
            left -= piece;
        }
        std::fclose(file);
        settle();
    }

    // Every run starts with clean caches of written data: the figures then measure the copy, not
    // the write-back of whatever ran before.
    static void settle() { ::sync(); }
    ~Workspace()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(sendRoot, ignored);
        boost::filesystem::remove_all(recvRoot, ignored);
    }
};

Workspace& workspace()
{
    static Workspace sWorkspace;
    return sWorkspace;
}

double megabytesPerSecond(uint64_t bytes, Clock::time_point start)
{
    return double(bytes) / 1e6 / std::chrono::duration<double>(Clock::now() - start).count();
}

void record(benchmark::State& state, const std::string& pass, double rate)
{
    state.counters["MBps"] = rate;
    sRates[pass].push_back(rate);
}

const char* modeName(bool write)
{
    return write ? "write" : "nowrite";
}

void catToDevNull(benchmark::State& state)
{
    Workspace& w = workspace();
    const std::string command = "cat '" + w.source + "' > /dev/null";
    for (auto _ : state) {
        Workspace::settle();
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
        record(state, "CatToDevNull", megabytesPerSecond(w.size, start));
    }
}

// Reads the file, sends it over one loopback TCP connection, writes what arrives to a file or
// drops it.
void rawLoopbackCopy(benchmark::State& state, bool write)
{
    Workspace& w = workspace();
    const std::string target = w.recvRoot + "/raw.bin";
    for (auto _ : state) {
        Socket listener = Socket::createTcp();
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener.handle(), 1);
        ::getsockname(listener.handle(), reinterpret_cast<sockaddr*>(&address), &length);

        Workspace::settle();
        const Clock::time_point start = Clock::now();
        std::thread receiver([&] {
            const int connection = ::accept(listener.handle(), nullptr, nullptr);
            const int out = write ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
            std::vector<char> buffer(kBlock);
            for (ssize_t got; (got = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0;) {
                if (write && ::write(out, buffer.data(), static_cast<size_t>(got)) != got)
                    break;
            }
            if (out >= 0)
                ::close(out);
            ::close(connection);
        });
        Socket sender = Socket::createTcp();
        ::connect(sender.handle(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int in = ::open(w.source.c_str(), O_RDONLY);
        std::vector<char> buffer(kBlock);
        for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t sent = 0; sent < got;) {
                const long n = sendNoSignal(sender.handle(), buffer.data() + sent, static_cast<size_t>(got - sent));
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        ::close(in);
        sender.close();
        receiver.join();
        record(state, std::string("RawLoopbackCopy/") + modeName(write), megabytesPerSecond(w.size, start));
    }
    ::unlink(target.c_str());
    Workspace::settle();
}

// socat listening on loopback and writing what arrives to a file (or dropping it), and a second
// socat sending the file there, both with 1 MiB buffers (socat's 8 KiB default is far slower).
void socatCopy(benchmark::State& state, bool write)
{
    Workspace& w = workspace();
    const std::string target = w.recvRoot + "/socat.bin";
    for (auto _ : state) {
        const std::string port = std::to_string(freeLoopbackPort());
        const std::string sink = write ? "CREATE:'" + target + "'" : std::string("GOPEN:/dev/null");
        const std::string receive = "socat -u -b 1048576 TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr " + sink;
        const std::string send = "socat -u -b 1048576 FILE:'" + w.source + "' TCP:127.0.0.1:" + port + ",retry=100,interval=0.02";
        Workspace::settle();
        const Clock::time_point start = Clock::now();
        std::thread receiver([&] { std::system(receive.c_str()); });
        const bool sent = std::system(send.c_str()) == 0;
        receiver.join();
        if (!sent)
            state.SkipWithError("socat failed");
        record(state, std::string("Socat/") + modeName(write), megabytesPerSecond(w.size, start));
    }
    ::unlink(target.c_str());
    Workspace::settle();
}

// One transfer of the file from a sender on 127.0.0.1 to a receiver on receiverAddress.
void transferOnce(benchmark::State& state, const std::string& pass, const std::string& receiverAddress,
                  bool write)
{
    Workspace& w = workspace();
    auto sender = startInstance("127.0.0.1", w.sendRoot);
    auto receiver = startInstance(receiverAddress, w.recvRoot);
    SharedApi send = logIn(*sender);
    SharedApi recv = logIn(*receiver);
    APIResponse response;
    recv->getServerInfo(&response);
    ServerInfo info;
    readServerInfo(response.returnValue, info);

    for (auto _ : state) {
        Workspace::settle();
        const Clock::time_point start = Clock::now();
        const bool authenticate = true;
        send->sendCreateDestination(receiverAddress, nullptr, &info.receiverPort, &authenticate, &info.publicKey,
                                    nullptr, nullptr, &response);
        std::string destinationId;
        response.returnValue.get("destinationId", destinationId);
        auto mappings = std::make_shared<FileDestMapping>();
        FileSrcData source;
        source.src = RemotePath("/data/big.bin");
        (*mappings)[RemotePath("/data/copy.bin")] = source;
        send->sendCreateManifest(mappings, nullptr, &response);
        std::string manifestId;
        response.returnValue.get("manifestId", manifestId);
        const std::string user = test_support::adminUser().name;
        const std::string password = test_support::adminUser().password;
        // Read the source (1), and write the destination (2) or drop what arrives.
        const uint32_t flags = write ? 3 : 1;
        if (!send->sendCreateTransfer(destinationId, manifestId, nullptr, nullptr, &flags, nullptr, &user, nullptr,
                                      &password, nullptr, nullptr, nullptr, &response)) {
            state.SkipWithError(response.message.c_str());
            break;
        }
        std::string transferId;
        response.returnValue.get("transferId", transferId);
        send->sendWaitForTransfer(transferId, &response);
        std::string status;
        response.returnValue.get("status", status);
        if (status != "complete")
            state.SkipWithError(("transfer ended in " + status).c_str());
        record(state, pass, megabytesPerSecond(w.size, start));
    }
    ::unlink((w.recvRoot + "/copy.bin").c_str());
    Workspace::settle();
}

std::vector<Pass> passes()
{
    std::vector<Pass> list{{"CatToDevNull", catToDevNull}};
    const bool socat = installed("socat");
    if (!socat)
        std::printf("socat is not installed: the socat reference is skipped.\n");
    for (bool write : {true, false}) {
        const std::string mode = modeName(write);
        list.push_back({"RawLoopbackCopy/" + mode, [write](benchmark::State& s) { rawLoopbackCopy(s, write); }});
        if (socat)
            list.push_back({"Socat/" + mode, [write](benchmark::State& s) { socatCopy(s, write); }});
        for (const char* kind : {"Plain", "Tls"}) {
            const std::string name = std::string("Transfer") + kind + "/" + mode;
            const std::string address = kind == std::string("Plain") ? "127.0.0.1" : "127.0.0.2";
            list.push_back({name, [=](benchmark::State& s) { transferOnce(s, name, address, write); }});
        }
    }
    return list;
}

void printSummary(const std::vector<Pass>& list)
{
    std::printf("\n%-24s %10s %6s %12s %10s\n", "pass", "MB/s", "runs", "of raw copy", "of socat");
    for (const Pass& pass : list) {
        auto found = sRates.find(pass.name);
        if (found == sRates.end())
            continue;
        const double rate = median(found->second);
        std::printf("%-24s %10.0f %6zu", pass.name.c_str(), rate, found->second.size());
        const size_t slash = pass.name.find('/');
        for (const char* reference : {"RawLoopbackCopy", "Socat"}) {
            auto base = slash == std::string::npos ? sRates.end() : sRates.find(reference + pass.name.substr(slash));
            if (base != sRates.end() && base->first != pass.name)
                std::printf(" %*.2f", reference == std::string("Socat") ? 10 : 12, rate / median(base->second));
            else
                std::printf(" %*s", reference == std::string("Socat") ? 10 : 12, "-");
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<Pass> list = passes();
    registerRounds(list, Timing::Real);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    printSummary(list);
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
