/*
 * Builds and checks signatures over a message that each end assembles for itself. Signing and
 * verifying both go through proofMessage, so a difference in purpose, nonces or binding makes the
 * check fail; the nonces stay in the order sender, receiver whichever side signs. Public keys,
 * nonces and signatures travel as base64, while private keys and certificates come as PEM.
 * Failures show as an empty string or false, without a reason, and no state is kept between calls.
 */
#include "server/transfer/keyproof.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509* p) const { X509_free(p); }
};

std::string encode(const unsigned char* data, size_t length)
{
    // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a NUL: 32 bytes
    // need 4 * 11 + 1 = 45, of which the resize below leaves 44.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(length));
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return text;
}

bool decode(const std::string& text, std::vector<unsigned char>* bytes)
{
    // EVP_DecodeBlock works on whole groups of 4 characters; the upper limit bounds the allocation
    // and keeps the cast to int in range.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 64 * 1024)
        return false;
    bytes->assign(text.size() / 4 * 3, 0);
    const int length = EVP_DecodeBlock(bytes->data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0)
        return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        ++padding;
    bytes->resize(static_cast<size_t>(length) - padding);
    return true;
}

// Ed25519 and Ed448 hash internally, and OpenSSL wants a null digest for them. They also need the
// one-shot EVP_DigestSign and EVP_DigestVerify, so the callers cannot be split into update and
// final steps.
const EVP_MD* digestFor(EVP_PKEY* key)
{
    const int id = EVP_PKEY_get_id(key);
    return id == EVP_PKEY_ED25519 || id == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
}

// Signer and verifier must use identical label bytes, so editing a text breaks proofs with any
// peer that still has the former one.
const char* proofLabel(ProofPurpose purpose)
{
    switch (purpose) {
    case ProofPurpose::RegistrationSender:
        return "velmorant registration: sender identity proof, version 1";
    case ProofPurpose::RegistrationReceiver:
        return "velmorant registration: receiver identity proof, version 1";
    case ProofPurpose::DataPort:
        break;
    }
    return "velmorant data port: receiver identity proof, version 1";
}

// The signed message: the label (with its terminating NUL), both nonces and the binding, each
// of fixed length but the last, which ends the message. No TLS signature input starts this way.
bool proofMessage(ProofPurpose purpose, const std::string& senderNonce, const std::string& receiverNonce,
                  const std::string& channelBinding, std::vector<unsigned char>* message)
{
    const char* label = proofLabel(purpose);
    std::vector<unsigned char> sender;
    std::vector<unsigned char> receiver;
    if (!decode(senderNonce, &sender) || !decode(receiverNonce, &receiver) || sender.size() != kNonceBytes
        || receiver.size() != kNonceBytes)
        return false;
    // With the data port label, 55 characters and its NUL, the nonces start at byte 56 and the
    // binding at byte 120, where the message ends on a plain connection.
    message->assign(label, label + std::strlen(label) + 1);
    message->insert(message->end(), sender.begin(), sender.end());
    message->insert(message->end(), receiver.begin(), receiver.end());
    message->insert(message->end(), channelBinding.begin(), channelBinding.end());
    return true;
}

} // namespace

std::string makeNonce()
{
    unsigned char bytes[kNonceBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string();
    return encode(bytes, sizeof bytes);
}

std::string signIdentityProof(const std::string& keyPem, const std::string& senderNonce,
                              const std::string& receiverNonce, const std::string& channelBinding, ProofPurpose purpose)
{
    std::vector<unsigned char> message;
    if (!proofMessage(purpose, senderNonce, receiverNonce, channelBinding, &message))
        return std::string();
    std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    std::unique_ptr<EVP_PKEY, Free> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    std::unique_ptr<EVP_MD_CTX, Free> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, digestFor(key.get()), nullptr, key.get()) != 1)
        return std::string();
    size_t length = 0;
    // This call only reports the largest size the signature can have; the second one stores the
    // real size in length. For an ECDSA key on P-256 the room is 72 bytes but the signature is
    // often shorter, so encode gets length and not the vector's size.
    if (EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1)
        return std::string();
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1)
        return std::string();
    return encode(signature.data(), length);
}

bool verifyIdentityProof(const std::string& publicKey, const std::string& senderNonce, const std::string& receiverNonce,
                         const std::string& channelBinding, const std::string& signature, ProofPurpose purpose)
{
    std::vector<unsigned char> message;
    std::vector<unsigned char> der;
    std::vector<unsigned char> signatureBytes;
    if (!proofMessage(purpose, senderNonce, receiverNonce, channelBinding, &message) || !decode(publicKey, &der)
        || !decode(signature, &signatureBytes))
        return false;
    // d2i_PUBKEY advances the pointer it is given, so it works on a separate one.
    const unsigned char* next = der.data();
    std::unique_ptr<EVP_PKEY, Free> key(d2i_PUBKEY(nullptr, &next, static_cast<long>(der.size())));
    std::unique_ptr<EVP_MD_CTX, Free> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, digestFor(key.get()), nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL reports some failures as negative values, which would
    // otherwise convert to true.
    return EVP_DigestVerify(context.get(), signatureBytes.data(), signatureBytes.size(), message.data(), message.size())
        == 1;
}

bool certificateHasKey(const std::string& certificatePem, const std::string& publicKey)
{
    std::vector<unsigned char> pinned;
    if (!decode(publicKey, &pinned))
        return false;
    std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())));
    std::unique_ptr<X509, Free> certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // Starting from null makes i2d_PUBKEY allocate the buffer, which is then ours to free;
    // OPENSSL_free accepts null if nothing was allocated.
    unsigned char* der = nullptr;
    const int length = certificate ? i2d_PUBKEY(X509_get0_pubkey(certificate.get()), &der) : -1;
    // The lengths must match first, since CRYPTO_memcmp reads pinned.size() bytes from both
    // buffers.
    const bool same = length > 0 && static_cast<size_t>(length) == pinned.size()
        && CRYPTO_memcmp(der, pinned.data(), pinned.size()) == 0;
    OPENSSL_free(der);
    return same;
}
