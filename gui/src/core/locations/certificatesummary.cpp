/*
 * Reads the certificates in a PEM text one after another and describes each by its subject and
 * SHA-256 fingerprint. OpenSSL objects are released here, and only Qt strings leave.
 */
#include "core/locations/certificatesummary.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

QString subjectText(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate), 0, XN_FLAG_ONELINE);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // The data belongs to the memory BIO and is not zero-terminated, so it is copied by size
    // before the BIO is freed on return.
    return QString::fromUtf8(data, int(size));
}

QString fingerprintText(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        return {};
    QStringList bytes;
    // Two digits per byte with a leading zero: 10 becomes "0A".
    for (unsigned int i = 0; i < size; ++i)
        bytes.append(QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper());
    return bytes.join(QLatin1Char(':'));
}

} // namespace

QStringList certificateSummaryLines(const QString& pem)
{
    const QByteArray bytes = pem.toUtf8();
    // The BIO reads the array in place without copying it, so bytes must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(bytes.constData(), int(bytes.size())), BIO_free);
    QStringList lines;
    // Ends at the first read that yields no certificate, whether the text is finished or a block
    // is malformed. Lines gathered before that are kept.
    while (X509* certificate = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
        lines.append(QStringLiteral("Subject: %1").arg(subjectText(certificate)));
        lines.append(QStringLiteral("SHA-256: %1").arg(fingerprintText(certificate)));
        X509_free(certificate);
    }
    return lines;
}
