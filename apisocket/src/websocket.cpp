/*
 * Checks an HTTP request that asks for a WebSocket upgrade and builds the 101 answer, and builds
 * the bytes that frame outgoing messages. The request is searched in a lower-case copy, its key is
 * hashed into the accept value, and the answer is put together around that. The payload and frame
 * header builders stand apart from the handshake. Nothing here keeps state or does I/O.
 */
#include "apisocket/WebSocket.h"

#include <openssl/evp.h>

#include <cctype>

namespace {

const char* kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// The value after `name` in the request, up to the line end, without leading blanks. The name
// is searched in the lower-case copy; the value is taken from the request as received.
std::string headerValue(const std::string& request, const std::string& lower, const std::string& name)
{
    size_t at = lower.find(name);
    if (at == std::string::npos)
        return std::string();
    // Lower-casing byte by byte keeps the length, so an offset found in lower also fits request.
    size_t start = at + name.size();
    size_t end = request.find("\r\n", start);
    if (end == std::string::npos)
        end = request.size();
    while (start < end && std::isspace(static_cast<unsigned char>(request[start])))
        ++start;
    return request.substr(start, end - start);
}

} // namespace

bool acceptWebSocketUpgrade(const std::string& request, std::string* answer, std::string* version,
                            std::string* origin, std::string* userAgent)
{
    std::string lower = request;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* required : {"upgrade: websocket\r\n", "connection: upgrade\r\n", "origin:",
                                 "sec-websocket-version:", "sec-websocket-key:"}) {
        if (lower.find(required) == std::string::npos)
            return false;
    }
    std::string accept = webSocketAcceptKey(headerValue(request, lower, "sec-websocket-key:"));
    if (accept.empty())
        return false;
    // Outputs are written only after all checks passed, so a refused request leaves them
    // untouched; each pointer may be null.
    if (answer)
        *answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-Websocket-Version: 13\r\nSec-Websocket-Accept: "
            + accept + "\r\n\r\n";
    if (version)
        *version = headerValue(request, lower, "sec-websocket-version:");
    if (origin)
        *origin = headerValue(request, lower, "origin:");
    // Not among the required headers: when missing, the result is an empty string.
    if (userAgent)
        *userAgent = headerValue(request, lower, "user-agent:");
    return true;
}

std::string webSocketAcceptKey(const std::string& key)
{
    std::string input = key + kAcceptGuid;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &digestLength, EVP_sha1(), nullptr) != 1
        || digestLength != 20)
        return std::string();
    // 20 digest bytes encode to 28 characters plus a NUL, so 32 bytes suffice; the returned length
    // leaves out the NUL.
    unsigned char encoded[32];
    int encodedLength = EVP_EncodeBlock(encoded, digest, 20);
    return std::string(reinterpret_cast<char*>(encoded), encodedLength);
}

std::string webSocketClosePayload(uint16_t code, const std::string& reason)
{
    std::string payload;
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xFF);
    // With the two code bytes this makes at most 125, the limit for a control frame's payload.
    payload += reason.substr(0, 123);
    return payload;
}

std::string webSocketFrameHeader(unsigned char first, uint64_t length)
{
    std::string header(1, static_cast<char>(first));
    // The shortest form is chosen, big-endian: 126 gives the bytes 126, 0, 126, and 65536 gives
    // 127, then 0 0 0 0 0 1 0 0. The length byte's top bit stays clear, marking the frame as
    // unmasked.
    if (length <= 125) {
        header += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        header += static_cast<char>(126);
        header += static_cast<char>(length >> 8);
        header += static_cast<char>(length & 0xFF);
    } else {
        header += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            header += static_cast<char>((length >> shift) & 0xFF);
    }
    return header;
}
