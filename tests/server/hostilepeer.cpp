/*
 * Gives tests a connection on which well-formed requests and arbitrary bytes can be mixed. The
 * constructor connects and sets up the session, and exchange() then carries one JSON request and
 * its reply at a time. Logging in takes two such exchanges, while sendRaw() writes to the same
 * socket without framing. The frame builders only return strings, so they can be sent over any
 * connection.
 */
#include "hostilepeer.h"

#include "support/standinserver.h"

#include "apiclient/APIResponse.h"
#include "apisocket/ApiSecurityContext.h"
#include "arch/JsonReader.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Zero-padded to exactly eight lower-case digits, the most a uint32_t needs: 65536 gives
// "00010000". The ninth byte holds the terminator.
std::string hexLength(uint32_t length)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%8.8x", length);
    return digits;
}

} // namespace

// The caller owns the returned descriptor and must close it or hand it on.
int rawTcpConnect(const std::string& address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
        return fd;
    // A socket that failed to connect is closed here because the caller gets only -1.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

std::string nativeFrame(const std::string& payload)
{
    return "VM" + hexLength(static_cast<uint32_t>(payload.size())) + payload;
}

std::string compressedFrame(const std::string& stream, uint32_t inflated)
{
    // The outer length also counts the eight digits of the inflated size: a 100-byte stream makes
    // a payload of 108, announced as "0000006c". The inflated size is written as given, so it may
    // contradict the stream.
    const std::string payload = hexLength(inflated) + stream;
    return "VZ" + hexLength(static_cast<uint32_t>(payload.size())) + payload;
}

std::string zlibOf(const std::string& text)
{
    // compressBound gives the worst case; compress2 then overwrites length with the size really
    // used, and the resize cuts off the unused tail.
    uLongf length = compressBound(text.size());
    std::string out(length, '\0');
    ::compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
                text.size(), 9);
    out.resize(length);
    return out;
}

HostilePeer::HostilePeer(const test_support::StandInServer& server)
{
    const int fd = rawTcpConnect(server.address(), server.port());
    if (fd < 0)
        return;
    zx::NetAddress peer;
    Socket socket(fd);
    socket.setReceiveTimeout(30000);
    socket.peerAddress(&peer);
    mSocket.adopt(std::move(socket), peer);
    mSocket.Establish("VM", "VZ", true, nullptr);
}

std::string HostilePeer::exchange(const std::string& request)
{
    if (mSocket.sendMessage(request, false, ApiSocket::MessageType::Text) != ApiSocket::Result::Done)
        return {};
    std::string reply;
    // Replies are matched to requests by order alone, so a second request must wait until the
    // first is answered.
    do {
        if (mSocket.receiveMessage(&reply) != ApiSocket::Result::Done)
            return {};
    } while (reply == zx::velmorant::heartbeatMessage);
    return reply;
}

bool HostilePeer::logIn(const std::string& user, const std::string& password)
{
    // The name and password go into the JSON unescaped, so callers must pass them already escaped.
    const std::string accepted = exchange("{\"request\":\"authAsync\",\"parameters\":{\"userName\":\"" + user
                                          + "\",\"password\":\"" + password + "\"}}");
    JsonReader reader;
    const qv::JsonNode* returned = reader.parse(accepted) ? reader.root()->childByKey("return") : nullptr;
    const qv::JsonNode* id = returned ? returned->childByKey("requestId") : nullptr;
    if (!id)
        return false;
    const std::string result = exchange("{\"request\":\"getRequestResult\",\"parameters\":{\"requestId\":"
                                        + std::to_string(id->asUInt64()) + "}}");
    // Stays false unless the reply carries a "success" member, so a reply without one counts as a
    // failed login.
    bool success = false;
    JsonReader resultReader;
    return resultReader.parse(result) && resultReader.root()->get("success", success) && success;
}

bool HostilePeer::sendRaw(const std::string& bytes)
{
    return mSocket.sendAll(bytes.data(), bytes.size());
}

bool HostilePeer::closedByServer(int timeoutMs)
{
    pollfd p {mSocket.socket().handle(), POLLIN, 0};
    // Both a timeout (0) and a poll error (-1) count as not closed.
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    char byte;
    // Zero is an orderly end and a negative result an error such as a reset. A reply still unread
    // makes this false, and one byte of it is consumed.
    return ::recv(p.fd, &byte, 1, 0) <= 0;
}

bool connectTlsDataPort(ApiSocket& socket, uint16_t port)
{
    Socket tcp = Socket::createTcp();
    const zx::NetAddress target(0x7F000002, port);
    if (::connect(tcp.handle(), target.sockAddr(), target.length()) != 0)
        return false;
    tcp.setReceiveTimeout(20000);
    socket.adopt(std::move(tcp), target);
    // The context has to be in place before Establish() sets up the session.
    socket.attachContext(createClientSecurityContext());
    std::string error;
    return socket.Establish("VM", "VZ", true, &error);
}

std::string exchangeTwoSteps(HostilePeer& peer, const std::string& request)
{
    JsonReader reader;
    const std::string started = peer.exchange(request);
    const qv::JsonNode* returned = reader.parse(started) ? reader.root()->childByKey("return") : nullptr;
    const qv::JsonNode* id = returned ? returned->childByKey("requestId") : nullptr;
    // Without a request id the first reply is returned unchanged, including the empty string of a
    // failed exchange.
    if (!id)
        return started;
    return peer.exchange("{\"request\":\"getRequestResult\",\"parameters\":{\"requestId\":"
                         + std::to_string(id->asUInt64()) + "}}");
}
