// The send-list tests need an application object; gtest_main does not make one. Another test
// file of this binary may make it first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

namespace {

class SendListApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        if (QApplication::instance() == nullptr)
            mApp = new QApplication(sArgc, sArgv);
    }

private:
    static inline int sArgc = 1;
    static inline char sName[] = "gui_browser_tests";
    static inline char* sArgv[] = {sName, nullptr};
    QApplication* mApp = nullptr;
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new SendListApplication);

} // namespace
