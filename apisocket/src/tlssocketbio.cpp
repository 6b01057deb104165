#include "apisocket/TlsSocketBio.h"

#include <openssl/bio.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Thirty-two full records: large enough that a send, and the reader's wake-up each send brings,
// are no longer the cost of bulk data (at sixteen they still were); small enough that a
// connection that once sent bulk data keeps little.
constexpr size_t kGatherLimit = 512 * 1024;
// Little unsent data waits in the kernel: a send then blocks and goes on in its own thread,
// instead of the peer's acknowledgements pushing our queued records out in the peer's thread
// (on loopback the receiver, already busy decrypting, paid for both). Data in flight is not
// limited by it.
constexpr int kUnsentLimit = 64 * 1024;
// Reads ahead of the TLS object start at about one record and double while a receive fills them,
// up to eight records: bulk data then costs one receive per eight records, a quiet connection
// keeps little.
constexpr size_t kFirstReadAhead = 16 * 1024;
constexpr size_t kReadAheadLimit = 128 * 1024;

struct State {
    int handle = -1;
    // Bytes received that the TLS object has not asked for yet; the first ones are those that
    // arrived before TLS took over the connection.
    std::string ahead;
    size_t aheadBegin = 0;
    size_t aheadEnd = 0;
    std::vector<char> gathered;
    size_t gatheredSent = 0;
};

State& stateOf(BIO* bio)
{
    return *static_cast<State*>(BIO_get_data(bio));
}

bool isRetryable(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// Sends what is gathered; false (with the retry flag when the socket would block) when not all
// of it went out. Sent bytes are remembered, so a retry goes on where this one stopped.
bool sendGathered(BIO* bio)
{
    State& state = stateOf(bio);
    while (state.gatheredSent < state.gathered.size()) {
        ssize_t rc = ::send(state.handle, state.gathered.data() + state.gatheredSent,
                            state.gathered.size() - state.gatheredSent, MSG_NOSIGNAL);
        if (rc >= 0) {
            state.gatheredSent += static_cast<size_t>(rc);
            continue;
        }
        if (isRetryable(errno))
            BIO_set_retry_write(bio);
        return false;
    }
    state.gathered.clear();
    state.gatheredSent = 0;
    return true;
}

int writeEx(BIO* bio, const char* data, size_t length, size_t* written)
{
    BIO_clear_retry_flags(bio);
    State& state = stateOf(bio);
    if (state.gathered.size() + length > kGatherLimit && !sendGathered(bio))
        return 0;
    state.gathered.insert(state.gathered.end(), data, data + length);
    *written = length;
    return 1;
}

// The TLS object asks for exactly the bytes it needs next (a record header, then its body). They
// come from the bytes read ahead, or from one receive that puts them straight into the TLS
// object's memory and reads ahead behind them.
int readEx(BIO* bio, char* data, size_t length, size_t* read)
{
    BIO_clear_retry_flags(bio);
    State& state = stateOf(bio);
    if (state.aheadBegin < state.aheadEnd) {
        const size_t count = std::min(length, state.aheadEnd - state.aheadBegin);
        std::memcpy(data, state.ahead.data() + state.aheadBegin, count);
        state.aheadBegin += count;
        *read = count;
        return 1;
    }
    if (state.ahead.size() < kFirstReadAhead)
        state.ahead.resize(kFirstReadAhead);
    iovec parts[2] = {{data, length}, {state.ahead.data(), state.ahead.size()}};
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const ssize_t rc = ::recvmsg(state.handle, &message, 0);
    if (rc > 0) {
        const size_t received = static_cast<size_t>(rc);
        *read = std::min(received, length);
        state.aheadBegin = 0;
        state.aheadEnd = received - *read;
        if (state.aheadEnd == state.ahead.size() && state.ahead.size() < kReadAheadLimit)
            state.ahead.resize(std::min(2 * state.ahead.size(), kReadAheadLimit));
        return 1;
    }
    if (rc < 0 && isRetryable(errno))
        BIO_set_retry_read(bio);
    return 0;
}

long control(BIO* bio, int command, long, void*)
{
    State& state = stateOf(bio);
    switch (command) {
    case BIO_CTRL_FLUSH:
        BIO_clear_retry_flags(bio);
        return sendGathered(bio) ? 1 : 0;
    case BIO_CTRL_WPENDING:
        return static_cast<long>(state.gathered.size() - state.gatheredSent);
    case BIO_CTRL_PENDING:
        return static_cast<long>(state.aheadEnd - state.aheadBegin);
    case BIO_C_GET_FD:
        return state.handle;
    default:
        return 0;
    }
}

int create(BIO* bio)
{
    State* state = new (std::nothrow) State;
    if (!state)
        return 0;
    BIO_set_data(bio, state);
    BIO_set_init(bio, 1);
    return 1;
}

int destroy(BIO* bio)
{
    delete static_cast<State*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

BIO_METHOD* method()
{
    static BIO_METHOD* sMethod = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "gathering socket without SIGPIPE");
        BIO_meth_set_write_ex(m, writeEx);
        BIO_meth_set_read_ex(m, readEx);
        BIO_meth_set_ctrl(m, control);
        BIO_meth_set_create(m, create);
        BIO_meth_set_destroy(m, destroy);
        return m;
    }();
    return sMethod;
}

} // namespace

BIO* newTlsSocketBio(int handle, std::string handedOver)
{
    BIO* bio = BIO_new(method());
    if (!bio)
        return nullptr;
    State& state = stateOf(bio);
    state.handle = handle;
    // Only a tuning: a socket that does not take it works as before.
    ::setsockopt(handle, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentLimit, sizeof kUnsentLimit);
    state.aheadEnd = handedOver.size();
    state.ahead = std::move(handedOver);
    return bio;
}
