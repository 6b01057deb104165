#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/ownercalls.h"
#include "core/links/linktype.h"

#include <QString>

#include <cstdint>
#include <string>

// Changes the expiry and/or the description of one link, once. With neither change asked for it
// sends nothing.
class UpdateLinkRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    UpdateLinkRequest(IdType requestId, LinkType type, std::string token, std::string host, int port,
                      const LoginCredentials& credentials, std::string identity,
                      zx::velmorant::CertificateCheck check);

    const IdType mRequestId;
    const LinkType mLinkType;
    const std::string mToken;
    // Set by the caller before start.
    bool mChangeExpiry = false;
    uint32_t mTimeLimitSeconds = 0; // counted from the link's creation
    bool mChangeDescription = false;
    std::string mDescription;

signals:
    void finished(IdType requestId, LinkType type);
    void linkUpdated(IdType requestId, LinkType type, std::string token, QString error);

protected:
    void request(zx::velmorant::API& api) override;

private:
    // Signals emitted by the request's thread, handed to the thread that made it.
    OwnerCalls mToOwner;
};
