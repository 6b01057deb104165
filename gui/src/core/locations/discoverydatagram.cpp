/*
 * Builds the probe and reply datagrams from a fixed header and a nonce, and recognises a reply by
 * rebuilding the expected one and comparing all its bytes.
 */
#include "core/locations/discoverydatagram.h"

#include <cstring>

namespace discovery {

namespace {

// 32 - 16 = 16 bytes: 0x7F and 15 characters. Both header texts must keep that length, and their
// terminating zero is not sent.
constexpr size_t kHeaderSize = kDatagramSize - kNonceSize;
const char kProbeHeader[] = "\x7FVelmorant Hello";
const char kReplyHeader[] = "\x7FVelmorant Here!";

std::string datagram(const char* header, const Nonce& nonce)
{
    std::string text(header, kHeaderSize);
    text.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    return text;
}

} // namespace

std::string probeDatagram(const Nonce& nonce)
{
    return datagram(kProbeHeader, nonce);
}

std::string replyDatagram(const Nonce& nonce)
{
    return datagram(kReplyHeader, nonce);
}

bool isReply(const char* data, size_t length, const Nonce& nonce)
{
    // Checked first, so the comparison cannot read past the received data.
    if (length != kDatagramSize)
        return false;
    const std::string expected = replyDatagram(nonce);
    return std::memcmp(data, expected.data(), kDatagramSize) == 0;
}

} // namespace discovery
