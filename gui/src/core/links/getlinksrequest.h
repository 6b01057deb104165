#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/ownercalls.h"
#include "core/links/linktype.h"
#include "core/links/sharedlinkinfo.h"

#include <QString>

#include <memory>
#include <string>

// Lists the links of one kind on one server, once, with the totals of each download link's
// manifest. A server without links reports nothing but finished().
class GetLinksRequest : public AsyncAPIRequest {
    Q_OBJECT
public:
    GetLinksRequest(IdType requestId, LinkType type, std::string host, int port, const LoginCredentials& credentials,
                    std::string identity, zx::velmorant::CertificateCheck check);

    const IdType mRequestId;
    const LinkType mLinkType;

signals:
    void finished(IdType requestId, LinkType type);
    void linksAvailable(IdType requestId, LinkType type, QString hostName, int apiVersion, SharedLinksRef links,
                        QString error);

protected:
    void request(zx::velmorant::API& api) override;
    // Keeps why the listing could not run, for message() once it has finished.
    void onError(zx::velmorant::API& api, const zx::velmorant::APIError& error) override;

private:
    int serverApiVersion(zx::velmorant::API& api);
    void reportFailure(int apiVersion, const QString& error);

    // linksAvailable(), emitted on the thread that made the request.
    OwnerCalls mToOwner;
};

std::shared_ptr<GetLinksRequest> makeGetLinksRequest(IdType requestId, LinkType type, std::string host, int port,
                                                     const LoginCredentials& credentials, std::string identity,
                                                     zx::velmorant::CertificateCheck check);
