// One themed application object for the whole test binary, with settings in a temporary folder.
#include "mainwindowtestapp.h"

#include "apisocket/ApiSecurityContext.h"
#include "app/userinterfaceseams.h"
#include "widgets/src/application.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QResource>
#include <QSettings>
#include <QStandardPaths>

#include <QTemporaryDir>

#include <memory>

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
        useWideOffscreenScreen();
        // The settings and link tests talk to real servers.
        ApiSecurityContext::initialize();
        mApp = std::make_unique<zx::Application>(sArgc, sArgv, QStringLiteral(VELMORANT_TEST_RESOURCES));
        mSeams = std::make_unique<UserInterfaceSeams>();
        QResource::registerResource(QStringLiteral(VELMORANT_TEST_RESOURCES "/velmorant.rc"));
    }
    void TearDown() override
    {
        mSeams.reset();
        mApp.reset();
        mConfigDir.reset();
    }

private:
    // The two send-and-receive panels make the window wider than the offscreen default of
    // 800 pixels, so the window tests get a screen the window fits on.
    void useWideOffscreenScreen()
    {
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
            return;
        const QString path = mConfigDir->filePath(QStringLiteral("offscreen.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(R"({"windowFrameMargins": true, "screens": [{"name": "OffscreenScreen", "x": 0, "y": 0,
                      "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
    }

    static inline int sArgc = 1;
    static inline char sName[] = "gui_mainwindow_tests";
    static inline char* sArgv[] = {sName, nullptr};
    std::unique_ptr<QTemporaryDir> mConfigDir;
    std::unique_ptr<zx::Application> mApp;
    std::unique_ptr<UserInterfaceSeams> mSeams;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MainWindowTestApp);

} // namespace

void clearTestSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}
