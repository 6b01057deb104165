// A theme switch with 2,000 widgets in 20 visible windows, against the baseline of handing each
// window a ready-made sheet of the other variant directly (the work Qt does anyway). The switch's
// own log line ("Theme switch to ... took N ms ...") is printed by each run as well.

#include "widgets/src/application.h"
#include "widgets/src/appstyle.h"
#include "bench/benchmachine.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

constexpr int kWindows = 20;
constexpr int kWidgetsPerWindow = 100;

// A window of 100 widgets without inner widgets of their own, so that the switch's log line
// counts exactly 2,000; two in five are styled through templates, one in five marked primary.
std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    for (int i = 0; i < kWidgetsPerWindow / 5; ++i) {
        auto* label = new QLabel("Label");
        AppTheme::applyStyleSheet(label, "QLabel { color: $STATUS_OK; $FONT_SIZE_14; }");
        auto* button = new QPushButton("Button");
        AppTheme::setPrimaryStyle(button);
        auto* edit = new QLineEdit("text");
        auto* check = new QCheckBox("Check");
        AppTheme::applyStyleSheet(check, "QCheckBox { color: $ACCENT_3; }");
        auto* radio = new QRadioButton("Radio");
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(button),
                           static_cast<QWidget*>(edit), static_cast<QWidget*>(check),
                           static_cast<QWidget*>(radio)})
            layout->addWidget(w);
    }
    window->show();
    return window;
}

std::vector<std::unique_ptr<QWidget>> makeWindows()
{
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < kWindows; ++i)
        windows.push_back(makeWindow());
    QCoreApplication::processEvents();
    return windows;
}

zx::Application* app()
{
    return qobject_cast<zx::Application*>(QCoreApplication::instance());
}

void BM_ThemeSwitch(benchmark::State& state)
{
    const auto windows = makeWindows();
    AppTheme::Variant next = AppTheme::Light;
    for (auto _ : state) {
        app()->applyTheme(next);
        QCoreApplication::processEvents();
        next = next == AppTheme::Light ? AppTheme::Dark : AppTheme::Light;
    }
    app()->applyTheme(AppTheme::Dark);
    state.counters["widgets"] = kWindows * kWidgetsPerWindow;
}

void BM_SetSheetsDirectly(benchmark::State& state)
{
    const auto windows = makeWindows();
    const QString sheets[2] = {
        app()->appStyle()->expandedBaseSheet(),
        app()->appStyle()->expandedBaseSheet() + "\n* { color: #010203; }",
    };
    int next = 1;
    for (auto _ : state) {
        for (const auto& window : windows)
            window->setStyleSheet(sheets[next]);
        QCoreApplication::processEvents();
        next = 1 - next;
    }
}

BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SetSheetsDirectly)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AppTheme::loadThemeSettings(QVariant(), QVariant());
    zx::Application application(argc, argv, QStringLiteral(VELMORANT_RESOURCES_DIR));
    benchmark::Initialize(&argc, argv);
    benchmachine::reportBefore();
    benchmark::RunSpecifiedBenchmarks();
    benchmachine::reportAfter();
    benchmark::Shutdown();
    return 0;
}
