#include "linksservers.h"

#include "core/links/createdownloadlinkrequest.h"
#include "core/values/privatestring.h"
#include "inprocessclient.h"

#include "support/waitfor.h"

#include <QDir>
#include <QObject>

#include <fstream>

namespace e2e {

LinksServer::LinksServer()
{
    const std::string root = mFolder.path().toStdString();
    // Creates "data" on the way to "folder"; the stream below needs it, since opening a file
    // doesn't create its parent folder.
    QDir().mkpath(QString::fromStdString(root + "/data/folder"));
    std::ofstream(root + "/data/report.pdf") << std::string(300000, 'x');
    mServer = std::make_unique<test_support::StandInServer>(remoteOptions(root, user()));
}

const test_support::StandInUser& LinksServer::user()
{
    return test_support::plainUser();
}

bool LinksServer::start(std::string* error)
{
    return mServer->start(error);
}

std::string LinksServer::shareFolder(const std::string& description, uint64_t permissions)
{
    // Each call opens and logs in a connection of its own, so calls don't depend on one another.
    zx::velmorant::SharedApi api = mServer->connect();
    if (!api->login(user().name, user().password))
        return {};
    const std::string path = "/data/folder";
    zx::velmorant::APIResponse response;
    if (!api->createAPIToken(&path, nullptr, nullptr, &description, &permissions, &response))
        return {};
    std::string token;
    response.returnValue.get("token", token);
    return token;
}

std::string LinksServer::shareFile(const std::string& description)
{
    const LoginCredentials login(false, user().name, "", PrivateString::encryptString(user().password));
    std::shared_ptr<CreateDownloadLinkRequest> request(
        new CreateDownloadLinkRequest(mServer->address(), mServer->port(), login, mServer->certificatePem(),
                                      zx::velmorant::CertificateCheck::Verify),
        AsyncAPIRequest::Deleter());
    // Pairs the file's path on the server with the name it gets in the link.
    request->mFileMappings = {{"/data/report.pdf", "report.pdf"}};
    request->mDescription = description;
    bool done = false;
    // Goes out of scope before the flag does, which cuts the connection, so a completion after a
    // timed-out wait has nothing to write to.
    QObject context;
    QObject::connect(request.get(), &AsyncAPIRequest::completed, &context, [&done] { done = true; });
    if (!request->startOnce() || !waitFor([&done] { return done; }))
        return {};
    return request->mToken.toStdString();
}

bool LinksServer::setTimeLimit(const std::string& token, bool sharedFolder, uint32_t seconds)
{
    zx::velmorant::SharedApi api = mServer->connect();
    if (!api->login(user().name, user().password))
        return false;
    // The two kinds of link are updated by different calls, so the flag has to match how the token
    // was made: true for one from shareFolder, false for one from shareFile.
    return sharedFolder ? api->updateAPIToken(token, &seconds, nullptr)
                        : api->sendUpdateSharedToken(token, &seconds, nullptr);
}

} // namespace e2e
