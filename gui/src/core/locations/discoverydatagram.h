#pragma once

#include <array>
#include <cstddef>
#include <string>

// The discovery datagrams: a probe of 0x7F, "Velmorant Hello" and a nonce, answered by 0x7F,
// "Velmorant Here!" and the same nonce. Both are exactly 32 bytes.
namespace discovery {

constexpr size_t kDatagramSize = 32;
constexpr size_t kNonceSize = 16;
using Nonce = std::array<unsigned char, kNonceSize>;

std::string probeDatagram(const Nonce& nonce);
std::string replyDatagram(const Nonce& nonce);

// Only the exact reply to this nonce counts; any other length or content does not.
bool isReply(const char* data, size_t length, const Nonce& nonce);

} // namespace discovery
