#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/ownercalls.h"
#include "core/links/linktype.h"
#include "core/locations/location.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// Deletes links of one kind on one server, once, token by token; reports each deleted one, and
// each one the server refused or that could not be asked for, with the reason.
class DeleteLinksRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    DeleteLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                       const LoginCredentials& credentials, std::string identity,
                       zx::velmorant::CertificateCheck check, Location::ID locationId);

    const IdType mRequestId;
    const LinkType mLinkType;
    const Location::ID mLocationId;
    // Filled by the caller before start.
    std::vector<std::string> mTokens;

signals:
    void finished(IdType requestId, LinkType type);
    void linkRemoved(IdType requestId, LinkType type, std::string token, Location::ID locId);
    void linkNotRemoved(IdType requestId, LinkType type, std::string token, QString error);

protected:
    void request(zx::velmorant::API& api) override;
    void onError(zx::velmorant::API& api, const zx::velmorant::APIError& error) override;

private:
    void reportRemaining(const QString& error);

    size_t mNextToken = 0;
    // Signals emitted by the request's thread, handed to the thread that made it.
    OwnerCalls mToOwner;
};

std::shared_ptr<DeleteLinksRequest> makeDeleteLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                                                           const LoginCredentials& credentials, std::string identity,
                                                           zx::velmorant::CertificateCheck check,
                                                           Location::ID locationId);
