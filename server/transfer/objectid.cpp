/*
 * Builds an id from a prefix and 12 bytes written as hexadecimal digits, drawn from OpenSSL or, if
 * that fails, from a clock and a counter.
 */
#include "server/transfer/objectid.h"

#include <openssl/rand.h>

#include <atomic>
#include <chrono>

std::string makeObjectId(const char* prefix)
{
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // Unique still, only guessable; ids are no secrets.
        static std::atomic<uint64_t> counter {0};
        const uint64_t value = std::chrono::steady_clock::now().time_since_epoch().count() + ++counter;
        // The value has 8 bytes, so the last 4 of the 12 repeat its first 4.
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 8)));
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string id = prefix;
    for (unsigned char byte : bytes) {
        id += kDigits[byte >> 4];
        id += kDigits[byte & 15];
    }
    return id;
}
