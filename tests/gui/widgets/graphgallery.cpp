// Draws the graph widget as the transfer details pane shows it, in the dark and the light theme,
// and saves one PNG of each: graphgallery <output folder>. Run it under a display (xvfb-run).
#include "ui/common/graph/graphwidget.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// 10000 samples at 0.5 s cover x from 0 to 4999.5; the pause and the markers lie within that span.
constexpr int kSamples = 10000;
constexpr double kStep = 0.5; // seconds between samples
constexpr double kPauseStart = 1500.0;
constexpr double kPauseEnd = 1700.0;

// Takes bits per second, so 82e6 reads 82.0.
QString megabits(double value)
{
    return QStringLiteral("%1").arg(value / 1e6, 0, 'f', 1);
}

// The limiting factor changes every few minutes.
int limitCode(double x)
{
    // The codes are indexes into the colours and names set in themedStyle, so they must stay below
    // ten, the length of both lists there.
    static const int codes[] = {2, 2, 4, 2, 8, 3, 2, 9, 2, 4};
    // The last sample gives 4999.5 / 520 = 9, the final entry. The remainder only matters for
    // longer data, and x must not be negative.
    return codes[int(x / 520.0) % 10];
}

graph::DataSet throughput()
{
    graph::DataSet set("throughput");
    for (int i = 0; i < kSamples; ++i) {
        double x = i * kStep;
        // The samples of the pause are left out, not set to zero, so this series has a real gap
        // for the graph to deal with. The samples at exactly 1500 and 1700 stay.
        if (x > kPauseStart && x < kPauseEnd)
            continue;
        int code = limitCode(x);
        // The level depends on the limiting code, so the height of the curve changes together with
        // its colour.
        double level = code == 2 ? 82e6 : code == 9 ? 35e6 : 60e6;
        double y = level + 9e6 * std::sin(x / 37.0) + 1.5e6 * std::sin(x * 1.7);
        set.addPoint(x, std::max(0.0, y), code);
    }
    return set;
}

graph::DataSet sendRate()
{
    graph::DataSet set("send rate");
    for (int i = 0; i < kSamples; ++i) {
        double x = i * kStep;
        // Here the pause is written as zeros, unlike in throughput, so the gallery shows both
        // kinds of pause. The peak stays below 96.3e6.
        double y = (x > kPauseStart && x < kPauseEnd) ? 0.0 : 90e6 + 6e6 * std::sin(x / 90.0) + 0.3e6 * std::cos(x * 0.9);
        set.addPoint(x, y);
    }
    return set;
}

GraphWidget::Style themedStyle(const GraphWidget::Style& base)
{
    GraphWidget::Style style = base;
    // Position is meaning here: entry n belongs to flag n, and flagNames must keep the same order.
    // The colours are read from the theme at this moment, so the theme has to be applied before
    // this is called.
    style.flagColours = {QColor("#5F6368"), QColor("#3C4043"), AppTheme::color("chart_full_speed"),
                         QColor("#4A8CF7"), QColor("#49C6F4"), QColor("#8A6EE0"),
                         QColor("#8D98A7"), QColor("#E3DB44"), QColor("#DC6E18"),
                         QColor("#D14B4B")};
    // Entry 2 is empty on purpose in this list: the code drawn in chart_full_speed has no name.
    style.flagNames = {QStringLiteral("source disk"), QStringLiteral("destination disk"), QString(),
                       QStringLiteral("network"), QStringLiteral("rate cap"), QStringLiteral("queued"),
                       QStringLiteral("no connection"), QStringLiteral("file read"),
                       QStringLiteral("receiver"), QStringLiteral("packet loss")};
    style.leftAxis = style.rightAxis = style.grid = style.timeAxis = AppTheme::color("detail_axis");
    style.hoverLine = AppTheme::color("ui_4");
    style.markerLabelBackground = AppTheme::color("sunken");
    style.markerLabelText = AppTheme::color("cell_text");
    style.seriesColours[0] = AppTheme::color("chart_loss");
    return style;
}

void fill(GraphWidget& graph)
{
    // The shared top of 120e6 leaves room above both curves. Both series must use the same range,
    // or their heights could not be compared on the one axis.
    const double top = 1.2 * 100e6;
    graph.setData(0, GraphWidget::RightAxis, sendRate(), {0, top}, megabits);
    graph.setData(2, GraphWidget::RightAxis, throughput(), {0, top}, megabits);
    graph.setSeriesMode(2, 1);
    graph.setAxisTitle(GraphWidget::LeftAxis, QStringLiteral("%"));
    graph.setAxisTitle(GraphWidget::RightAxis, QStringLiteral("Mbit/s"));
    graph.setLeftAxisVisible(false);
    // The factor 1e-6 turns bits into megabits for the labels, while the range is still given in
    // bits.
    graph.setAxisLabels(GraphWidget::RightAxis, {0, top}, [](double v) { return QString::number(v, 'f', 1); }, 1e-6);
    // The range comes from the data, so this has to follow the setData calls.
    auto [min, max] = graph.dataXRange();
    graph.setXRange(min, max);
    const GraphWidget::Style style = graph.graphStyle();
    // The markers at 2600 and 2640 are 40 s apart in about 5000, less than 10 pixels in this
    // window, to show how crowded labels are handled. The colour for queued needs six entries in
    // the style, so grey stands in when there are fewer.
    graph.setMarkers({{kPauseStart, QStringLiteral("paused"), AppTheme::color("detail_label")},
                      {2600.0, QStringLiteral("high \u2191"), AppTheme::color("detail_axis")},
                      {2640.0, QStringLiteral("too close"), AppTheme::color("detail_axis")},
                      {4100.0, QStringLiteral("queued"), style.flagColours.size() > 5 ? style.flagColours[5] : Qt::gray},
                      {max, QStringLiteral("end"), AppTheme::color("detail_axis")}});
}

// The second graph of a transfer: file read against net send, two plain lines.
void fillReadAndSend(GraphWidget& graph)
{
    graph::DataSet read("file read");
    graph::DataSet send("net send");
    for (int i = 0; i < kSamples; ++i) {
        double x = i * kStep;
        bool paused = x > kPauseStart && x < kPauseEnd;
        // Both series hold zeros during the pause, so their lines drop to the bottom and come
        // back.
        read.addPoint(x, paused ? 0.0 : 70e6 + 12e6 * std::sin(x / 300.0) + 0.5e6 * std::sin(x * 0.37));
        send.addPoint(x, paused ? 0.0 : 55e6 + 8e6 * std::cos(x / 210.0) + 0.4e6 * std::sin(x * 0.51));
    }
    // Works on a copy of the current style and replaces only two line colours. The themed style
    // must be set before this, as it would overwrite the first one.
    GraphWidget::Style style = graph.graphStyle();
    style.seriesColours[0] = QColor("#E3DB44");
    style.seriesColours[1] = AppTheme::color("chart_loss");
    graph.setStyle(style);
    // Each series is scaled to its own peak and has its own axis, so equal heights in the two
    // lines are not equal rates.
    graph.setData(0, GraphWidget::LeftAxis, read, {0, read.maxY}, megabits);
    graph.setData(1, GraphWidget::RightAxis, send, {0, send.maxY}, megabits);
    graph.setAxisTitle(GraphWidget::LeftAxis, QStringLiteral("Mbit/s"));
    graph.setAxisTitle(GraphWidget::RightAxis, QStringLiteral("Mbit/s"));
    auto label = [](double v) { return QString::number(v, 'f', 1); };
    graph.setAxisLabels(GraphWidget::LeftAxis, {0, read.maxY}, label, 1e-6);
    graph.setAxisLabels(GraphWidget::RightAxis, {0, send.maxY}, label, 1e-6);
    auto [min, max] = graph.dataXRange();
    graph.setXRange(min, max);
}

bool shoot(zx::Application& app, AppTheme::Variant variant, const QString& path)
{
    // Comes first, because the styles and markers below read their colours from the current theme.
    app.applyTheme(variant);
    QWidget window;
    window.setWindowTitle(QStringLiteral("graph gallery"));
    auto* layout = new QVBoxLayout(&window);
    auto* legend = new QLabel(&window);
    legend->setProperty("compactStyle", true);
    auto* graph = new GraphWidget(&window);
    graph->setStyle(themedStyle(graph->graphStyle()));
    fill(*graph);
    // Reads the style back from the graph, so the legend uses the very colours that are drawn.
    // Entries 3 and 8 are network and receiver in flagNames.
    const GraphWidget::Style style = graph->graphStyle();
    legend->setText(QStringLiteral("throughput (Mbit/s) limited by:&nbsp;&nbsp;<font color=%1>\u2588\u2588</font> network"
                                   "&nbsp;&nbsp;<font color=%2>\u2588\u2588</font> receiver&nbsp;&nbsp;"
                                   "<font color=%3>\u2501\u2501</font> send rate")
                        .arg(style.flagColours[3].name(), style.flagColours[8].name(), style.seriesColours[0].name()));
    layout->addWidget(legend);
    layout->addWidget(graph, 1);
    auto* second = new GraphWidget(&window);
    second->setStyle(themedStyle(second->graphStyle()));
    fillReadAndSend(*second);
    layout->addWidget(second, 1);
    window.resize(1100, 820);
    window.show();
    // One pass of the event loop may not be enough to show, lay out and paint the window. Twenty
    // rounds with 20 ms between them give it at least 400 ms, after which the graph's width and
    // height used below are the real ones.
    for (int i = 0; i < 20; ++i) {
        app.processEvents();
        QThread::msleep(20);
    }
    // A hover over the plot shows the read-out, the flag name and the time.
    const QPointF at(graph->width() * 0.52, graph->height() * 0.5);
    // The event is sent straight to the widget, so neither a real pointer nor its position
    // matters.
    QMouseEvent move(QEvent::MouseMove, at, graph->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    // Lets the repaint asked for by the hover happen before the picture is taken.
    app.processEvents();
    // save picks PNG from the file suffix and returns false when the file cannot be written, for
    // example because the folder could not be made.
    return window.grab().save(path);
}

} // namespace

// Exits with 2 when the folder is missing from the command line, 1 when a picture was not saved
// and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: graphgallery <output folder>\n");
        return 2;
    }
    // Read before the application object is made, since Qt removes the options it knows from argv.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QDir().mkpath(folder);
    bool ok = shoot(app, AppTheme::Dark, folder + QStringLiteral("/graph-dark.png"));
    // ok comes last in the condition, so the light picture is drawn even when the dark one failed.
    ok = shoot(app, AppTheme::Light, folder + QStringLiteral("/graph-light.png")) && ok;
    return ok ? 0 : 1;
}
