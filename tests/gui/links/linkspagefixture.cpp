#include "linkspagefixture.h"

#include "core/links/createdownloadlinkrequest.h"
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "core/locations/locationmodel.h"
#include "core/values/privatestring.h"
#include "ui/links/sharedlinkswidget.h"

#include "support/waitfor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace links_test {

using test_support::StandInServer;

void RecordingHost::refreshLocationViews(const QUuid& id, bool)
{
    // Repeated ids are kept in call order, so a test can count the refreshes too.
    refreshed.push_back(id);
}

void LinksPageFixture::SetUp()
{
    ASSERT_TRUE(mSettings.isValid());
    ASSERT_TRUE(mData.isValid());
    // Affects only QSettings objects created later, so it has to come before the model and the
    // page.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mSettings.path());
    std::filesystem::create_directory(mData.filePath("folder").toStdString());
    // The temporary stream closes at the end of the statement, so the content is on disk before a
    // server reads it.
    std::ofstream(mData.filePath("a.txt").toStdString()) << "shared";
    mModel = std::make_unique<LocationModel>();
}

void LinksPageFixture::TearDown()
{
    // The spy goes before the page it watches. The page is a child of the host and is deleted with
    // it, which leaves mPage dangling until the next makePage. The servers go last, after
    // everything that may still talk to them.
    mWarnings.reset();
    mHost.reset();
    mModel.reset();
    mServers.clear();
}

StandInServer& LinksPageFixture::startServer(const std::vector<std::string>& arguments)
{
    test_support::StandInOptions options;
    options.commandLog = true;
    // Makes the data folder appear as /data on the server, which the paths in createSharedFolder
    // and createDownloadLink rely on.
    options.extraArguments = {"--root", "data=" + mData.path().toStdString()};
    options.extraArguments.insert(options.extraArguments.end(), arguments.begin(), arguments.end());
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    mServers.push_back(std::make_unique<StandInServer>(options));
    std::string error;
    EXPECT_TRUE(mServers.back()->start(&error)) << error;
    return *mServers.back();
}

Location::ID LinksPageFixture::addLocation(const QString& name, const StandInServer& server)
{
    Location location;
    location.mName = name;
    location.mAddress = QString::fromStdString(server.address());
    location.mApiControlPort = server.port();
    const test_support::StandInUser& user = test_support::plainUser();
    location.mLogin = LoginCredentials(false, user.name, "", PrivateString::encryptString(user.password));
    location.mVerifyHostIdentity = false;
    mModel->appendLocation(location);
    return location.mId;
}

Location& LinksPageFixture::location(const Location::ID& id)
{
    // The id must belong to a Location in the model, such as one returned by addLocation.
    return *mModel->findById(id);
}

// Uses its own API session, so the page does not take part and has to list the links again to see
// the new one.
std::string LinksPageFixture::createSharedFolder(StandInServer& server, const std::string& description)
{
    zx::velmorant::SharedApi api = server.connect();
    const test_support::StandInUser& user = test_support::plainUser();
    EXPECT_TRUE(api->login(user.name, user.password));
    const std::string path = "/data/folder";
    const uint64_t permissions = 0x20000006;
    zx::velmorant::APIResponse response;
    EXPECT_TRUE(api->createAPIToken(&path, nullptr, nullptr, &description, &permissions, &response))
        << response.message;
    std::string token;
    response.returnValue.get("token", token);
    return token;
}

std::string LinksPageFixture::createDownloadLink(StandInServer& server)
{
    const test_support::StandInUser& user = test_support::plainUser();
    const LoginCredentials login(false, user.name, "", PrivateString::encryptString(user.password));
    // The request needs its own deleter, which make_shared cannot take.
    std::shared_ptr<CreateDownloadLinkRequest> request(
        new CreateDownloadLinkRequest(server.address(), server.port(), login, "", zx::velmorant::CertificateCheck::Skip),
        AsyncAPIRequest::Deleter());
    request->mFileMappings = {{"/data/a.txt", "a.txt"}};
    bool done = false;
    // Declared after done and so destroyed before it. That cuts the connection, and a request that
    // completes after a timed-out wait cannot write to a dead variable.
    QObject context;
    QObject::connect(request.get(), &AsyncAPIRequest::completed, &context, [&done] { done = true; });
    EXPECT_TRUE(request->startOnce());
    EXPECT_TRUE(waitFor([&done] { return done; }));
    EXPECT_TRUE(request->mError.isEmpty()) << request->mError.toStdString();
    return request->mToken.toStdString();
}

int LinksPageFixture::commandCount(const StandInServer& server, const std::string& command)
{
    std::istringstream lines(server.commandLog());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // The log holds one JSON object per line. A line that does not parse yields an empty
        // object and matches no command name.
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (object.value(QStringLiteral("request")).toString().toStdString() == command)
            ++count;
    }
    return count;
}

SharedLinksWidget& LinksPageFixture::makePage()
{
    mHost = std::make_unique<RecordingHost>();
    mHost->resize(1200, 700);
    mPage = new SharedLinksWidget(mHost.get());
    mWarnings = std::make_unique<QSignalSpy>(mPage, &SharedLinksWidget::statusWarning);
    return *mPage;
}

// Looks at the current state only, so it also succeeds at once when nothing has started yet. Call
// it after the step that triggers the work.
bool LinksPageFixture::waitUntilIdle()
{
    return waitFor([this] {
        for (LinkType type : {LinkType::DownloadLink, LinkType::SharedFolder}) {
            if (mPage->isListing(type) || mPage->isDeleting(type))
                return false;
        }
        return !mPage->isUpdating();
    });
}

QStringList LinksPageFixture::groupNames(LinkType type) const
{
    QStringList names;
    // Reads through the filter, so groups it hides are missing here.
    const LinksFilter* proxy = mPage->filter(type);
    for (int row = 0; row < proxy->rowCount(); ++row)
        names.append(proxy->index(row, 0).data().toString());
    return names;
}

int LinksPageFixture::linkCount(LinkType type) const
{
    const LinksFilter* proxy = mPage->filter(type);
    int count = 0;
    // Adds up the children of the visible groups: groups with 2 and 3 links give 5.
    for (int row = 0; row < proxy->rowCount(); ++row)
        count += proxy->rowCount(proxy->index(row, 0));
    return count;
}

QStringList LinksPageFixture::warnings() const
{
    QStringList texts;
    for (const QList<QVariant>& signal : *mWarnings)
        texts.append(signal.at(0).value<StatusMessage>().text);
    return texts;
}

} // namespace links_test
