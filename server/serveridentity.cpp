/*
 * Gives the server a uid, a TLS key pair and a public key text that stay the same between runs, by
 * reading them from a folder and replacing what cannot be used. loadOrCreate works in a fixed
 * order: folder, uid, pair, because generating a pair needs the uid. The public key comes last,
 * taken from whichever certificate was loaded or made. The stored values form a complete identity
 * once loadOrCreate has returned true.
 */
#include "server/serveridentity.h"

#include "server/secretfiles.h"

#include "apisocket/TlsIdentity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace {

// About ten years; after that loadKeyPair rejects the pair and a new one is made, which changes
// the public key.
constexpr int kCertificateDays = 3650;

struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

std::string hexText(const unsigned char* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::unique_ptr<X509, Free> readCertificate(const std::string& pem)
{
    // The BIO reads pem's memory without copying it, so it must not outlive pem. Text that does
    // not parse gives null.
    std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return std::unique_ptr<X509, Free>(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::unique_ptr<EVP_PKEY, Free> readKey(const std::string& pem)
{
    std::unique_ptr<BIO, Free> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return std::unique_ptr<EVP_PKEY, Free>(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                               : nullptr);
}

std::string publicKeyBase64(X509* certificate)
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
    if (length <= 0)
        return {};
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // NUL: 91 bytes need 4 * 31 + 1 = 125. The returned count leaves the NUL out.
    std::vector<unsigned char> encoded(4 * ((static_cast<size_t>(length) + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(encoded.data(), der, length);
    OPENSSL_free(der);
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(written));
}

} // namespace

bool ServerIdentity::loadOrCreate(const std::string& folder, std::string* error)
{
    if (!makePrivateFolder(folder, error) || !loadOrCreateUid(folder + "/server-uid", error))
        return false;
    const std::string keyPath = folder + "/server.key";
    const std::string certificatePath = folder + "/server.crt";
    if (!loadKeyPair(keyPath, certificatePath)) {
        TlsIdentity made;
        if (!generateTlsIdentity("Velmorant server " + mServerUid, kCertificateDays, nullptr, false, &made, error))
            return false;
        // If the second write fails, the new key lies beside an old or absent certificate. The
        // next start finds that pair unusable in loadKeyPair and makes another.
        if (!writePrivateFile(keyPath, made.keyPem, error) || !writePrivateFile(certificatePath, made.certificatePem, error))
            return false;
        mKeyPem = made.keyPem;
        mCertificatePem = made.certificatePem;
    }
    const auto certificate = readCertificate(mCertificatePem);
    mPublicKey = certificate ? publicKeyBase64(certificate.get()) : std::string();
    if (mPublicKey.empty()) {
        *error = "Cannot read the public key of the server certificate.";
        return false;
    }
    return true;
}

bool ServerIdentity::loadOrCreateUid(const std::string& path, std::string* error)
{
    std::string text;
    if (readWholeFile(path, &text)) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // Exactly what hexText makes of 16 bytes: 32 lowercase digits. Other content, uppercase
        // digits included, is replaced by a fresh uid.
        if (text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos) {
            mServerUid = text;
            return true;
        }
    }
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        *error = "Cannot draw random bytes for the server uid.";
        return false;
    }
    mServerUid = hexText(bytes, sizeof bytes);
    return writePrivateFile(path, mServerUid + "\n", error);
}

bool ServerIdentity::loadKeyPair(const std::string& keyPath, const std::string& certificatePath)
{
    std::string keyPem;
    std::string certificatePem;
    if (!readWholeFile(keyPath, &keyPem) || !readWholeFile(certificatePath, &certificatePem))
        return false;
    const auto key = readKey(keyPem);
    const auto certificate = readCertificate(certificatePem);
    // A damaged, mismatched or expired pair is replaced by a new one.
    const bool usable = key && certificate && X509_check_private_key(certificate.get(), key.get()) == 1
        && X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0;
    // False sets no error text, since the caller answers it by making a new pair; the members stay
    // untouched.
    if (!usable)
        return false;
    mKeyPem = std::move(keyPem);
    mCertificatePem = std::move(certificatePem);
    return true;
}
