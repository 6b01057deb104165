// Framing throughput over loopback against what a user would compare it with, in one run:
// a raw socket copy of the same bytes (the ceiling), raw zlib compress + uncompress of the same
// message, and plain frames against TLS frames. The sender and the receiver of every copy run
// on two cores of their own, so the figures compare the work and not the scheduler.
#include "apisocket/ApiSocket.h"
#include "apisocket/TlsIdentity.h"
#include "arch/Socket.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <zlib.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kLoopback2 = 0x7F000002;

// JSON-like text with varying numbers, the kind of message that is large in practice (listings).
std::string jsonLikeMessage(size_t size)
{
    std::mt19937 generator(7);
    std::string text = "[";
    while (text.size() < size) {
        text += "{\"name\": \"file_" + std::to_string(generator() % 100000) + ".dat\", \"size\": "
            + std::to_string(generator()) + ", \"mtimeus\": " + std::to_string(generator()) + "},\n";
    }
    text.resize(size);
    return text;
}

// A loopback TCP connection: the client end and the accepted end.
struct TcpPair {
    Socket client;
    Socket server;
    zx::NetAddress address;

    explicit TcpPair(uint32_t host)
    {
        Socket listener = Socket::createTcp();
        zx::NetAddress where(host, 0);
        ::bind(listener.handle(), where.sockAddr(), where.length());
        ::listen(listener.handle(), 1);
        listener.localAddress(&address);
        client = Socket::createTcp();
        ::connect(client.handle(), address.sockAddr(), address.length());
        client.setNoDelay(true);
        server = Socket(::accept4(listener.handle(), nullptr, nullptr, SOCK_CLOEXEC));
    }
};

struct CorePair {
    int sender = -1;
    int receiver = -1;
};

// The physical core of a processor (hyperthreads of one core share it); the processor number
// itself when the system does not say.
std::string physicalCoreOf(int cpu)
{
    const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    std::ifstream package(topology + "physical_package_id");
    std::ifstream core(topology + "core_id");
    std::string packageId, coreId;
    if (!(package >> packageId) || !(core >> coreId))
        return "cpu" + std::to_string(cpu);
    return packageId + "/" + coreId;
}

CorePair twoAllowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    CorePair cores;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.receiver < 0; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        if (cores.sender < 0)
            cores.sender = cpu;
        else if (physicalCoreOf(cpu) != physicalCoreOf(cores.sender))
            cores.receiver = cpu;
    }
    return cores;
}

// Two processors on different cores that the program may use, as it started: the sender's and
// the receiver's (-1 where there is none).
const CorePair& corePair()
{
    static const CorePair sCores = twoAllowedCores();
    return sCores;
}

void pinCurrentThread(int cpu)
{
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// Keeps the benchmark's own thread (the sender) on one core while it lives.
class PinnedSender {
public:
    PinnedSender()
    {
        pthread_getaffinity_np(pthread_self(), sizeof mPrevious, &mPrevious);
        pinCurrentThread(corePair().sender);
    }
    ~PinnedSender() { pthread_setaffinity_np(pthread_self(), sizeof mPrevious, &mPrevious); }

private:
    cpu_set_t mPrevious;
};

int64_t threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Reads on its own thread (on the receiver's core) until the stream ends, counting the bytes it
// took in and the processor time it spent on them, so either side can be seen to be the limit.
class Receiver {
public:
    explicit Receiver(std::function<long()> readOne)
        : mThread([this, readOne] {
              pinCurrentThread(corePair().receiver);
              const int64_t start = threadCpuNanoseconds();
              for (;;) {
                  long got = readOne();
                  if (got < 0)
                      return;
                  mCpuNanoseconds.store(threadCpuNanoseconds() - start, std::memory_order_relaxed);
                  mReceived.fetch_add(got, std::memory_order_release);
              }
          })
    {
    }
    ~Receiver() { mThread.join(); }

    void waitFor(int64_t bytes) const
    {
        while (mReceived.load(std::memory_order_acquire) < bytes)
            std::this_thread::yield();
    }

    // The receiving thread's processor time per message, for the counters of a run.
    benchmark::Counter cpuPerMessage(int64_t messages) const
    {
        const double seconds = mCpuNanoseconds.load(std::memory_order_relaxed) / 1e9;
        return benchmark::Counter(messages > 0 ? seconds / double(messages) : 0.0);
    }

private:
    std::atomic<int64_t> mReceived {0};
    std::atomic<int64_t> mCpuNanoseconds {0};
    std::thread mThread;
};

// The ceiling of a framed copy: one send per message of the same size, drained by 64 KiB
// receives on blocking sockets, with no frame to parse and no wake-up per message. (Larger
// receives are slower on loopback: the window opens only after each long copy.)
void RawSocketCeiling(benchmark::State& state)
{
    const std::string message = jsonLikeMessage(state.range(0));
    TcpPair pair(kLoopback);
    PinnedSender pinned;
    std::string buffer(64 << 10, '\0');
    int handle = pair.server.handle();
    Receiver receiver([&]() -> long {
        long got = ::recv(handle, buffer.data(), buffer.size(), 0);
        return got > 0 ? got : -1;
    });
    int64_t sent = 0;
    for (auto _ : state) {
        for (size_t done = 0; done < message.size();)
            done += sendNoSignal(pair.client.handle(), message.data() + done, message.size() - done);
        sent += message.size();
    }
    receiver.waitFor(sent);
    state.SetBytesProcessed(sent);
    state.counters["receiver_cpu"] = receiver.cpuPerMessage(state.iterations());
    ::shutdown(pair.client.handle(), SHUT_RDWR);
}

// Both ends of an established connection: plain on 127.0.0.1, TLS on 127.0.0.2.
struct ApiSocketPair {
    ApiSocket client;
    ApiSocket server;
    bool established = false;
    explicit ApiSocketPair(bool tls);
};

ApiSocketPair::ApiSocketPair(bool tls)
{
    TcpPair pair(tls ? kLoopback2 : kLoopback);
    ApiSecurityContextRef serverContext;
    if (tls) {
        static TlsIdentity sIdentity = [] {
            TlsIdentity identity;
            generateTlsIdentity("bench", 1, nullptr, false, &identity, nullptr);
            return identity;
        }();
        serverContext = createServerSecurityContext(sIdentity.certificatePem, sIdentity.keyPem, nullptr);
    }
    bool accepted = false;
    std::thread handshake([&] { accepted = server.acceptConnection(std::move(pair.server), serverContext, nullptr); });
    client.adopt(std::move(pair.client), pair.address);
    if (tls)
        client.attachContext(createClientSecurityContext());
    established = client.Establish("VM", "VZ", true, nullptr);
    handshake.join();
    established = established && accepted;
}

void framedCopy(benchmark::State& state, bool compress, bool tls)
{
    const std::string message = jsonLikeMessage(state.range(0));
    ApiSocketPair sockets(tls);
    if (!sockets.established) {
        state.SkipWithError("establishing failed");
        return;
    }
    PinnedSender pinned;
    std::string received;
    Receiver receiver([&]() -> long {
        return sockets.server.receiveMessage(&received) == ApiSocket::Result::Done ? static_cast<long>(received.size())
                                                                                   : -1;
    });
    int64_t sent = 0;
    for (auto _ : state) {
        if (sockets.client.sendMessage(message, compress, 0) != ApiSocket::Result::Done) {
            state.SkipWithError("send failed");
            break;
        }
        sent += message.size();
    }
    receiver.waitFor(sent);
    state.SetBytesProcessed(sent);
    state.counters["receiver_cpu"] = receiver.cpuPerMessage(state.iterations());
    sockets.server.shutdownConnection();
    sockets.client.close();
}

// The same bytes over the same TLS connection without frames: what TLS itself costs.
void RawTlsCopy(benchmark::State& state)
{
    const std::string message = jsonLikeMessage(state.range(0));
    ApiSocketPair sockets(true);
    if (!sockets.established) {
        state.SkipWithError("establishing failed");
        return;
    }
    PinnedSender pinned;
    std::string buffer(message.size(), '\0');
    Receiver receiver([&]() -> long {
        return sockets.server.receiveExact(buffer.data(), buffer.size()) ? static_cast<long>(buffer.size()) : -1;
    });
    int64_t sent = 0;
    for (auto _ : state) {
        sockets.client.sendAll(message.data(), message.size());
        sent += message.size();
    }
    receiver.waitFor(sent);
    state.SetBytesProcessed(sent);
    state.counters["receiver_cpu"] = receiver.cpuPerMessage(state.iterations());
    sockets.server.shutdownConnection();
    sockets.client.close();
}

void PlainFrames(benchmark::State& state)
{
    framedCopy(state, false, false);
}

void CompressedFrames(benchmark::State& state)
{
    framedCopy(state, true, false);
}

void TlsFrames(benchmark::State& state)
{
    framedCopy(state, false, true);
}

// What compressed frames cost at least: zlib's compress and uncompress of the same message.
void RawZlib(benchmark::State& state)
{
    const std::string message = jsonLikeMessage(state.range(0));
    std::string packed(compressBound(message.size()), '\0');
    std::string unpacked(message.size(), '\0');
    for (auto _ : state) {
        uLongf packedLength = packed.size();
        compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                 reinterpret_cast<const Bytef*>(message.data()), message.size());
        uLongf unpackedLength = unpacked.size();
        uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &unpackedLength,
                   reinterpret_cast<const Bytef*>(packed.data()), packedLength);
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * message.size());
}

} // namespace

#define TRANSPORT_SIZES Arg(1 << 10)->Arg(64 << 10)->Arg(4 << 20)->UseRealTime()
BENCHMARK(RawSocketCeiling)->TRANSPORT_SIZES;
BENCHMARK(PlainFrames)->TRANSPORT_SIZES;
BENCHMARK(RawTlsCopy)->TRANSPORT_SIZES;
BENCHMARK(TlsFrames)->TRANSPORT_SIZES;
BENCHMARK(RawZlib)->TRANSPORT_SIZES;
BENCHMARK(CompressedFrames)->TRANSPORT_SIZES;

int main(int argc, char** argv)
{
    return benchmachine::runAll(argc, argv);
}
