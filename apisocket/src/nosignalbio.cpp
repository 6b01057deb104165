/*
 * Provides an OpenSSL BIO over a socket whose writes don't raise SIGPIPE when the peer is gone.
 * The descriptor is stored in the BIO's data pointer, from where the read, write and control
 * callbacks fetch it. Freeing the BIO doesn't close the socket, so the descriptor stays with the
 * caller.
 */
#include "apisocket/NoSignalBio.h"

#include <openssl/bio.h>

#include <sys/socket.h>

#include <cerrno>

namespace {

bool isRetryable(int error)
{
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

int handleOf(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int writeEx(BIO* bio, const char* data, size_t length, size_t* written)
{
    // Flags left from an earlier call would make a hard error look like a retry.
    BIO_clear_retry_flags(bio);
    ssize_t rc = ::send(handleOf(bio), data, length, MSG_NOSIGNAL);
    if (rc >= 0) {
        *written = static_cast<size_t>(rc);
        return 1;
    }
    if (isRetryable(errno))
        BIO_set_retry_write(bio);
    return 0;
}

int readEx(BIO* bio, char* data, size_t length, size_t* read)
{
    BIO_clear_retry_flags(bio);
    ssize_t rc = ::recv(handleOf(bio), data, length, 0);
    if (rc > 0) {
        *read = static_cast<size_t>(rc);
        return 1;
    }
    // A return of 0 means the peer closed its side; no retry flag is set then, so OpenSSL doesn't
    // take it for a socket that is merely not ready.
    if (rc < 0 && isRetryable(errno))
        BIO_set_retry_read(bio);
    return 0;
}

long control(BIO* bio, int command, long, void*)
{
    switch (command) {
    // Nothing is buffered here, but OpenSSL flushes during a handshake and needs a success result.
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_C_GET_FD:
        return handleOf(bio);
    default:
        return 0;
    }
}

int create(BIO* bio)
{
    // OpenSSL refuses reads and writes on a BIO that isn't marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* method()
{
    // Built once, on first use, and shared by all these BIOs; C++ makes this initialisation
    // thread-safe.
    static BIO_METHOD* sMethod = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "socket without SIGPIPE");
        BIO_meth_set_write_ex(m, writeEx);
        BIO_meth_set_read_ex(m, readEx);
        BIO_meth_set_ctrl(m, control);
        BIO_meth_set_create(m, create);
        return m;
    }();
    return sMethod;
}

} // namespace

BIO* newNoSignalSocketBio(int handle)
{
    BIO* bio = BIO_new(method());
    if (bio)
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
    return bio;
}
