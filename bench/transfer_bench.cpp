// Throughput of one transfer of one large file (2 GB; VELMORANT_BENCH_BYTES to change it) between
// two stand-in instances on loopback, with the destination written to disk, against the
// baselines a user would judge it by: `cat file > /dev/null` (reading alone) and a raw loopback
// socket copy of the same file into a file (reading, one TCP stream, writing). Plain frames when
// the receiver is 127.0.0.1, TLS when it is 127.0.0.2. Every figure is MB/s (10^6 bytes) of one
// run; "ofRawCopy" is the ratio to the raw copy.
// Run from the build folder: VELMORANT_BIN_DIR=bin ./bench/transfer_bench
#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/FileSrcData.h"
#include "apiclient/ServerInfo.h"
#include "arch/Socket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 1 << 20;

double sRawCopyRate = 0;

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

void BM_CatToDevNull(benchmark::State& state)
{
    Workspace& w = workspace();
    const std::string command = "cat '" + w.source + "' > /dev/null";
    for (auto _ : state) {
        Workspace::settle();
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
        state.counters["MBps"] = megabytesPerSecond(w.size, start);
    }
}

// Reads the file, sends it over one loopback TCP connection, writes what arrives to a file.
void BM_RawLoopbackCopy(benchmark::State& state)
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
            const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::vector<char> buffer(kBlock);
            for (ssize_t got; (got = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0;) {
                if (::write(out, buffer.data(), static_cast<size_t>(got)) != got)
                    break;
            }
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
        sRawCopyRate = megabytesPerSecond(w.size, start);
        state.counters["MBps"] = sRawCopyRate;
    }
    ::unlink(target.c_str());
    Workspace::settle();
}

std::unique_ptr<StandInServer> startInstance(const std::string& address, const std::string& root)
{
    StandInOptions options;
    options.address = address;
    options.extraArguments = {"--root", "data=" + root};
    auto server = std::make_unique<StandInServer>(options);
    std::string error;
    if (!server->start(&error)) {
        std::fprintf(stderr, "Cannot start the stand-in server: %s\n", error.c_str());
        std::exit(1);
    }
    return server;
}

SharedApi logIn(StandInServer& server)
{
    SharedApi api = server.connect();
    if (!api->login(test_support::adminUser().name, test_support::adminUser().password)) {
        std::fprintf(stderr, "Cannot log in\n");
        std::exit(1);
    }
    return api;
}

// One transfer of the file from a sender on 127.0.0.1 to a receiver on receiverAddress.
void transferOnce(benchmark::State& state, const std::string& receiverAddress)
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
        // VELMORANT_BENCH_FLAGS=1 (no writing) or 2 (no reading) shows which side limits.
        const char* flagsText = std::getenv("VELMORANT_BENCH_FLAGS");
        const uint32_t flags = flagsText ? static_cast<uint32_t>(std::strtoul(flagsText, nullptr, 10)) : 3;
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
        const double rate = megabytesPerSecond(w.size, start);
        state.counters["MBps"] = rate;
        if (sRawCopyRate > 0)
            state.counters["ofRawCopy"] = rate / sRawCopyRate;
    }
    ::unlink((w.recvRoot + "/copy.bin").c_str());
    Workspace::settle();
}

void BM_TransferPlain(benchmark::State& state)
{
    transferOnce(state, "127.0.0.1");
}

void BM_TransferTls(benchmark::State& state)
{
    transferOnce(state, "127.0.0.2");
}

BENCHMARK(BM_CatToDevNull)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLoopbackCopy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferPlain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferTls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
