// One themed application object for the whole test binary, with settings in a temporary folder.
#include "mainwindowtestapp.h"

#include "apisocket/ApiSecurityContext.h"
#include "widgets/src/application.h"

#include <gtest/gtest.h>

#include <QResource>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class MainWindowTestApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Never the user's real settings: a private configuration folder and Qt's test mode.
        mConfigDir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", mConfigDir->path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("velmorant-mainwindow-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("Velmorant"));
        // The settings and link tests talk to real servers.
        ApiSecurityContext::initialize();
        mApp = std::make_unique<zx::Application>(sArgc, sArgv, QStringLiteral(VELMORANT_TEST_RESOURCES));
        QResource::registerResource(QStringLiteral(VELMORANT_TEST_RESOURCES "/velmorant.rc"));
    }
    void TearDown() override
    {
        mApp.reset();
        mConfigDir.reset();
    }

private:
    static inline int sArgc = 1;
    static inline char sName[] = "gui_mainwindow_tests";
    static inline char* sArgv[] = {sName, nullptr};
    std::unique_ptr<QTemporaryDir> mConfigDir;
    std::unique_ptr<zx::Application> mApp;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MainWindowTestApp);

} // namespace

void clearTestSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}
