// One application object for a whole gui test binary: models, icons and queued signals need it.
// Areas whose tests need nothing more share this one; settings are kept apart per binary.
#include <gtest/gtest.h>

#include "apiclient/SendRate.h"
#include "apisocket/ApiSecurityContext.h"
#include "app/userinterfaceseams.h"
#include "core/common/ownercalls.h"
#include "core/values/logincredentials.h"
#include "core/values/sendratestream.h"

#include <QApplication>
#include <QStandardPaths>

#include <cerrno>
#include <memory>

namespace {

class GuiTestApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!QApplication::instance())
            mApp = new QApplication(sArgc, sArgv);
        QCoreApplication::setOrganizationName(QStringLiteral("VelmorantTests"));
        QCoreApplication::setApplicationName(QString::fromLocal8Bit(program_invocation_short_name));
        qRegisterMetaType<zx::velmorant::SendRate>("zx::velmorant::SendRate");
        qRegisterMetaType<LoginCredentials>("LoginCredentials");
        mSeams = std::make_unique<UserInterfaceSeams>();
        ApiSecurityContext::initialize();
    }
    void TearDown() override
    {
        mSeams.reset();
        // Threads that ended since the last test left their ends in their owners' queues.
        OwnerCalls::runAllPendingHere();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete mApp;
        mApp = nullptr;
    }

private:
    static inline int sArgc = 1;
    static inline char sName[] = "gui_tests";
    static inline char* sArgv[] = {sName, nullptr};
    QApplication* mApp = nullptr;
    std::unique_ptr<UserInterfaceSeams> mSeams;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiTestApp);

} // namespace
