#include "arch/Secret.h"

#include <openssl/crypto.h>

namespace qv {

void wipeSecret(std::string& secret)
{
    // The buffer holds capacity() + 1 bytes; the terminator is rewritten by clear().
    OPENSSL_cleanse(secret.data(), secret.capacity());
    secret.clear();
}

void wipeSecret(void* data, size_t size)
{
    if (data && size > 0)
        OPENSSL_cleanse(data, size);
}

} // namespace qv
