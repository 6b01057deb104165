#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// Answers the local-network discovery probe on the API port: a 32-byte datagram of 0x7F,
// "Velmorant Hello" and a 16-byte nonce is answered from the same port with 0x7F,
// "Velmorant Here!" and the nonce. Anything else is ignored.
class DiscoveryResponder {
public:
    DiscoveryResponder() = default;
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Binds UDP address:port (host byte order) and starts answering on a thread of its own.
    // A fault ("wrong-nonce", "short", "long") makes every reply faulty, for clients' tests.
    bool start(uint32_t address, uint16_t port, std::string* error, const std::string& fault = std::string());
    // Stops and joins the thread; safe to call more than once.
    void stop();

    // The reply to a datagram, or an empty text when the datagram is not a probe.
    static std::string replyFor(const char* datagram, size_t length);
    // The reply spoilt as the fault says; the reply itself for an empty fault.
    static std::string spoilReply(std::string reply, const std::string& fault);

private:
    void run();

    int mSocket = -1;
    int mWakeRead = -1;
    int mWakeWrite = -1;
    std::string mFault;
    std::thread mThread;
};
