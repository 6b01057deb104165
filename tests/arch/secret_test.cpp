/*
 * Checks that wiping a secret leaves only zero bytes behind, over the whole capacity of a
 * std::string and over a raw array.
 */
#include "arch/Secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

bool allZero(const char* bytes, size_t size)
{
    return std::all_of(bytes, bytes + size, [](char c) { return c == 0; });
}

} // namespace

TEST(Secret, WipeClearsTheWholeBufferAndKeepsIt)
{
    // A short, a long and an empty text, since a string may keep short contents inside itself and
    // longer ones on the heap.
    for (const std::string& text : {std::string("pw"), std::string(100, 'p'), std::string()}) {
        std::string secret = text;
        secret.resize(secret.size() / 2); // the cut-off bytes stay in the buffer
        const char* buffer = secret.data();
        const size_t capacity = secret.capacity();
        qv::secureWipeString(secret);
        EXPECT_TRUE(secret.empty());
        EXPECT_EQ(secret.data(), buffer);
        EXPECT_TRUE(allZero(buffer, capacity)) << text.size();
    }
}

TEST(Secret, WipeOfRawBytes)
{
    char key[16] = "0123456789abcde";
    qv::wipeSecret(key, sizeof key);
    EXPECT_TRUE(allZero(key, sizeof key));
    qv::wipeSecret(nullptr, 0); // nothing to do
}
