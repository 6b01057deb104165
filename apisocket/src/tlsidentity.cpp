/*
 * Creates a P-256 key and an X.509 certificate for it, both returned as PEM text. The certificate
 * is signed by the given issuer, or by its own key when there is none. Fields and extensions are
 * filled in first and the signature comes last, because it covers them all. OpenSSL objects sit in
 * owning pointers, so each early return releases them.
 */
#include "apisocket/TlsIdentity.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// One deleter for several OpenSSL types; the pointer type selects the matching free function.
struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

std::string bioText(BIO* bio)
{
    // The memory stays with the BIO and has no terminating null, so the text is copied by its
    // length.
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(bio, &buffer);
    return buffer && buffer->data ? std::string(buffer->data, buffer->length) : std::string();
}

Owned<X509> readCertificate(const std::string& pem)
{
    // The BIO reads the string in place, so pem must outlive it. Unreadable text gives a null
    // result.
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Owned<X509>(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Owned<EVP_PKEY> readKey(const std::string& pem)
{
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Owned<EVP_PKEY>(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    // No configuration database is set, so values must be complete in themselves, like those
    // passed below.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    bool ok = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding worked.
    X509_EXTENSION_free(extension);
    return ok;
}

bool setRandomSerial(X509* certificate)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // With the top bit set, the ASN.1 encoding would need an extra leading zero byte.
    bytes[0] &= 0x7F; // positive
    Owned<BIGNUM> number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

} // namespace

bool generateTlsIdentity(const std::string& commonName, int validDays, const TlsIdentity* issuer,
                         bool isAuthority, TlsIdentity* out, std::string* error)
{
    // Reports the oldest queued OpenSSL error, then empties the queue so that leftovers aren't
    // blamed on a later call in this thread. Returning false lets callers write return fail(...).
    auto fail = [&](const char* what) {
        if (error) {
            const char* reason = ERR_reason_error_string(ERR_get_error());
            *error = std::string(what) + ": " + (reason ? reason : "unknown error");
        }
        ERR_clear_error();
        return false;
    };

    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key)
        return fail("Failed to generate a key");
    Owned<X509> issuerCertificate;
    Owned<EVP_PKEY> issuerKey;
    if (issuer) {
        issuerCertificate = readCertificate(issuer->certificatePem);
        issuerKey = readKey(issuer->keyPem);
        if (!issuerCertificate || !issuerKey)
            return fail("Failed to read the issuer");
    }

    Owned<X509> certificate(X509_new());
    // Version numbers count from zero, so 2 means X.509 version 3, which extensions require.
    if (!certificate || X509_set_version(certificate.get(), 2) != 1 || !setRandomSerial(certificate.get()))
        return fail("Failed to create a certificate");
    // Starting a minute in the past allows for peers whose clocks run slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    // Counted from now in seconds: 30 days give 30 * 24 * 3600 = 2592000.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(validDays) * 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate names itself, so the subject must be set before it is
    // copied as the issuer name.
    X509* signer = issuerCertificate ? issuerCertificate.get() : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));

    // The "hash" value is computed from the certificate's public key, so the key must already be
    // set. Only an authority gets the right to sign certificates and revocation lists.
    bool extended = addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash")
        && (isAuthority ? addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE")
                              && addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
                        : addExtension(certificate.get(), signer, NID_basic_constraints, "CA:FALSE"));
    if (!extended)
        return fail("Failed to add certificate extensions");
    EVP_PKEY* signingKey = issuerKey ? issuerKey.get() : key.get();
    if (X509_sign(certificate.get(), signingKey, EVP_sha256()) <= 0)
        return fail("Failed to sign the certificate");

    Owned<BIO> certificateBio(BIO_new(BIO_s_mem()));
    Owned<BIO> keyBio(BIO_new(BIO_s_mem()));
    // The private key is written without encryption, as no cipher or passphrase is passed.
    if (!certificateBio || !keyBio || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return fail("Failed to write the identity");
    // Written only after everything has succeeded, so a failure leaves the caller's identity
    // unchanged.
    if (out) {
        out->certificatePem = bioText(certificateBio.get());
        out->keyPem = bioText(keyBio.get());
    }
    return true;
}
