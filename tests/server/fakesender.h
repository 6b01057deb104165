#pragma once

#include "transfertestpair.h"

#include "arch/Socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A sending server of the test's own making, on 127.0.0.1 (plain), that a receiver registers
// with: it proves a key of its own, names its data port, and answers every wait for dials with
// as many dial requests as it likes. Its data port counts the connections the receiver dials and
// holds them open without a word, or closes them at once.
class FakeSender {
public:
    enum class DataPort { Hold, Close };
    struct Options {
        size_t dialsPerAnswer = 16;
        // The port the dial requests name; 0 for its own data port.
        uint16_t portInDials = 0;
        DataPort dataPort = DataPort::Hold;
    };

    explicit FakeSender(const Options& options);
    ~FakeSender();
    FakeSender(const FakeSender&) = delete;
    FakeSender& operator=(const FakeSender&) = delete;

    bool ready() const { return mApiPort != 0 && mDataPort != 0 && !mPublicKey.empty(); }
    // "127.0.0.1:<API port>", as a receiver's registration names it.
    std::string address() const;
    uint16_t dataPort() const { return mDataPort; }
    // Connections dialled to its data port so far, and those of them still open.
    size_t dials() const { return mDials; }
    size_t openDials();
    // Registrations it answered.
    size_t registrations() const { return mRegistrations; }

private:
    void serveApi();
    void serveConnection(Socket socket);
    std::string answer(const std::string& request);
    void serveData();

    const Options mOptions;
    transfer_test::TempFolder mIdentityFolder;
    std::string mKeyPem;
    std::string mPublicKey;
    Socket mApiListener;
    Socket mDataListener;
    uint16_t mApiPort = 0;
    uint16_t mDataPort = 0;
    std::atomic<bool> mStopping {false};
    std::atomic<size_t> mDials {0};
    std::atomic<size_t> mRegistrations {0};
    std::atomic<uint64_t> mNextDial {0};
    std::mutex mMutex;
    std::vector<int> mConnections; // API connections, shut down on stop
    std::list<Socket> mHeld;       // dialled connections held open
    std::list<std::thread> mThreads;
    std::thread mApiThread;
    std::thread mDataThread;
};
