#include "widgets/src/application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

namespace {

// One application object for the whole binary, built the way the client builds it: theme state
// first, then the object with the folder that holds "zexonite.rc".
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        AppTheme::loadThemeSettings(QVariant(), QVariant());
        const char* binDir = std::getenv("VELMORANT_BIN_DIR");
        const QString resources =
            binDir ? QDir::cleanPath(QString::fromLocal8Bit(binDir) + "/../Resources") : QString();
        mApp = new zx::Application(mArgc, mArgv, resources);
    }

    void TearDown() override
    {
        delete mApp;
        mApp = nullptr;
    }

private:
    int mArgc = 1;
    char mName[16] = "widgets_tests";
    char* mArgv[2] = {mName, nullptr};
    zx::Application* mApp = nullptr;
};

const auto* const sEnvironment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
