// One application object for the whole test binary, with test-mode folders and the value types
// that travel in variants and the settings store registered.
#include <gtest/gtest.h>

#include "apiclient/SendRate.h"
#include "apisocket/ApiSecurityContext.h"
#include "values/logincredentials.h"
#include "values/sendratestream.h"

#include <QApplication>
#include <QStandardPaths>

namespace {

class LocationsTestApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!QApplication::instance())
            mApp = new QApplication(sArgc, sArgv);
        QCoreApplication::setOrganizationName(QStringLiteral("VelmorantTests"));
        QCoreApplication::setApplicationName(QStringLiteral("gui_locations_tests"));
        qRegisterMetaType<zx::velmorant::SendRate>("zx::velmorant::SendRate");
        qRegisterMetaType<LoginCredentials>("LoginCredentials");
        ApiSecurityContext::initialize();
    }
    void TearDown() override
    {
        delete mApp;
        mApp = nullptr;
    }

private:
    static inline int sArgc = 1;
    static inline char sName[] = "gui_locations_tests";
    static inline char* sArgv[] = {sName, nullptr};
    QApplication* mApp = nullptr;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LocationsTestApp);

} // namespace
