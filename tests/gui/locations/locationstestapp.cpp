// One application object for the whole test binary, with test-mode folders and the value types
// that travel in variants and the settings store registered.
#include <gtest/gtest.h>

#include "apiclient/SendRate.h"
#include "apisocket/ApiSecurityContext.h"
#include "app/userinterfaceseams.h"
#include "core/values/logincredentials.h"
#include "core/values/sendratestream.h"

#include <QApplication>
#include <QStandardPaths>

#include <memory>

namespace {

class LocationsTestApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Comes before the seams and the store are set up, so that standard paths lead to test
        // folders and not to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // With an application already there, mApp stays null and the delete in TearDown does
        // nothing.
        if (!QApplication::instance())
            mApp = new QApplication(sArgc, sArgv);
        mSeams = std::make_unique<UserInterfaceSeams>();
        QCoreApplication::setOrganizationName(QStringLiteral("VelmorantTests"));
        QCoreApplication::setApplicationName(QStringLiteral("gui_locations_tests"));
        qRegisterMetaType<zx::velmorant::SendRate>("zx::velmorant::SendRate");
        qRegisterMetaType<LoginCredentials>("LoginCredentials");
        ApiSecurityContext::initialize();
    }
    void TearDown() override
    {
        // Released while the application still exists, in reverse order of creation.
        mSeams.reset();
        delete mApp;
        mApp = nullptr;
    }

private:
    // Static because QApplication keeps references to argc and argv for its whole life.
    static inline int sArgc = 1;
    static inline char sName[] = "gui_locations_tests";
    static inline char* sArgv[] = {sName, nullptr};
    QApplication* mApp = nullptr;
    std::unique_ptr<UserInterfaceSeams> mSeams;
};

// Registered during static initialization, before the tests run; the framework owns and deletes
// the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LocationsTestApp);

} // namespace
