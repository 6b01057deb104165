#pragma once

#include "core/common/asyncapirequest.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

// Makes a shared folder on a server: an API token on one folder with a permission mask. Used as
// CreateDownloadLinkRequest is: inputs, one start, wait, results.
class CreateUploadLinkRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    CreateUploadLinkRequest(std::string host, int port, const LoginCredentials& credentials, std::string identity,
                            zx::velmorant::CertificateCheck check);

    // Inputs
    std::string mPath;
    QByteArray mPassword; // passphrase, protected (PrivateString); wiped when the request ends
    std::string mDescription;
    uint32_t mTimeLimitSeconds = 0;
    uint64_t mPermissions = 0;
    std::string mLinkAddress;

    // Results
    QString mError;
    QString mToken;
    uint64_t mExpiryTime = 0; // microseconds since the epoch, 0 = none

protected:
    void request(zx::velmorant::API& api) override;
};
