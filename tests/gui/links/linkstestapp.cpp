// One application object for the whole test binary, with test-mode folders.
#include <gtest/gtest.h>

#include "apisocket/ApiSecurityContext.h"

#include <QApplication>
#include <QStandardPaths>

namespace {

class LinksTestApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Comes first so that later standard path lookups lead to test folders instead of the
        // user's own.
        QStandardPaths::setTestModeEnabled(true);
        // An application that already exists is left alone; mApp then stays null and TearDown
        // deletes nothing.
        if (!QApplication::instance())
            mApp = new QApplication(sArgc, sArgv);
        QCoreApplication::setOrganizationName(QStringLiteral("VelmorantTests"));
        QCoreApplication::setApplicationName(QStringLiteral("gui_links_tests"));
        ApiSecurityContext::initialize();
    }
    void TearDown() override
    {
        delete mApp;
        mApp = nullptr;
    }

private:
    // QApplication keeps references to argc and argv, so they must outlive it.
    static inline int sArgc = 1;
    static inline char sName[] = "gui_links_tests";
    static inline char* sArgv[] = {sName, nullptr};
    QApplication* mApp = nullptr;
};

// Registered during static initialisation; GoogleTest owns and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LinksTestApp);

} // namespace
