// Widget tests need an application object; gtest_main does not make one.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QApplication::instance() == nullptr)
            mApp = new QApplication(sArgc, sArgv);
    }

private:
    static inline int sArgc = 1;
    static inline char sName[] = "gui_widgets_tests";
    static inline char* sArgv[] = {sName, nullptr};
    QApplication* mApp = nullptr;
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

} // namespace
