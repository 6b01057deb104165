// The application object under test is the binary's one QApplication. It is made without an
// embedded server, so it holds no singletons and the tests touch no real store.
#include <gtest/gtest.h>

#include "app/application.h"
#include "apisocket/ApiSecurityContext.h"
#include "core/common/asyncapirequest.h"
#include "core/locations/identityfetcher.h"
#include "arch/Socket.h"

#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class AppTestApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ApiSecurityContext::initialize();
        qputenv("XDG_CONFIG_HOME", mConfig.path().toUtf8());
        Socket none;
        mApp = new VelmorantApplication(sArgc, sArgv, QString(), none);
    }
    void TearDown() override
    {
        delete mApp;
        mApp = nullptr;
        EXPECT_EQ(IdentityFetcher::runningCount(), 0) << "no fetch outlives the application object";
        EXPECT_EQ(AsyncAPIRequest::liveCount(), 0) << "no background request outlives the application object";
    }

private:
    static inline int sArgc = 1;
    static inline char sName[] = "gui_app_tests";
    static inline char* sArgv[] = {sName, nullptr};
    QTemporaryDir mConfig;
    VelmorantApplication* mApp = nullptr;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppTestApp);

} // namespace
