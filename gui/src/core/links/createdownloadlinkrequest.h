#pragma once

#include "core/common/asyncapirequest.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <string>

class PlainLinkPassword;

// Makes a download link on a server: a manifest of the chosen files, a shared token over it and,
// when the server offers web sharing, a web link. The caller sets the inputs, starts it once,
// waits for its thread and then reads the results.
class CreateDownloadLinkRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    CreateDownloadLinkRequest(std::string host, int port, const LoginCredentials& credentials, std::string identity,
                              zx::velmorant::CertificateCheck check);

    // Inputs
    std::map<std::string, std::string> mFileMappings; // server path -> path below the shared root
    QByteArray mPassword; // passphrase, protected (PrivateString); wiped when the request ends
    std::string mDescription;
    uint32_t mDownloadLimit = 0;
    uint32_t mTimeLimitSeconds = 0;
    std::string mLinkAddress;

    // Results
    QString mError;
    QString mToken;
    QString mWebLinkId;
    uint64_t mExpiryTime = 0; // microseconds since the epoch, 0 = none
    uint64_t mTotalSize = 0;
    uint64_t mTotalFiles = 0;
    bool mContainsS3Files = false;
    std::string mServerWebShareUrl;
    uint64_t mServerWebShareWarnSize = 0;

protected:
    void request(zx::velmorant::API& api) override;

private:
    void readServerInfo(zx::velmorant::API& api);
    bool createManifest(zx::velmorant::API& api, std::string* manifestId);
    bool createToken(zx::velmorant::API& api, const std::string& manifestId, const PlainLinkPassword& password);
    void mintWebLink(zx::velmorant::API& api);
};
