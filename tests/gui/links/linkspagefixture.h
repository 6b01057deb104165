#pragma once

#include "core/links/linktype.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"
#include "ui/common/pagehost.h"

#include "support/standinserver.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class LocationModel;
class SharedLinksWidget;

namespace links_test {

// Holds the links page as the navigation bar would and records its requests to refresh the send
// and receive page's file browsers.
class RecordingHost : public QWidget, public PageHost {
public:
    SendReceiveWidget* sendReceiveWidget() const override { return nullptr; }
    void showSendReceivePanel() override {}
    void refreshLocationViews(const QUuid& id, bool includeLocal) override;

    std::vector<QUuid> refreshed;
};

// Stand-in servers with a command log each, a Location model of the test's own and the links page
// on a host. Locations log in as the plain user unless a test says otherwise.
class LinksPageFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    test_support::StandInServer& startServer(const std::vector<std::string>& arguments = {});
    Location::ID addLocation(const QString& name, const test_support::StandInServer& server);
    Location& location(const Location::ID& id);

    std::string createSharedFolder(test_support::StandInServer& server, const std::string& description = {});
    std::string createDownloadLink(test_support::StandInServer& server);
    // How often the server received the command.
    static int commandCount(const test_support::StandInServer& server, const std::string& command);

    SharedLinksWidget& makePage();
    // Waits until no listing, deletion or update of the page runs.
    bool waitUntilIdle();
    // The Location names of the shown type's groups, in the view's order.
    QStringList groupNames(LinkType type) const;
    int linkCount(LinkType type) const;
    QStringList warnings() const;

    QTemporaryDir mSettings;
    QTemporaryDir mData;
    std::vector<std::unique_ptr<test_support::StandInServer>> mServers;
    std::unique_ptr<LocationModel> mModel;
    std::unique_ptr<RecordingHost> mHost;
    SharedLinksWidget* mPage = nullptr;
    std::unique_ptr<QSignalSpy> mWarnings;
};

} // namespace links_test
