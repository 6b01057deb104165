/*
 * Turns a transfer's event log into what its graphs show: axis tops, label decimals, legend text,
 * markers and the visible time range. The functions keep no state and work only on their
 * arguments, so they can be called in any order. Samples and times that are not finite are
 * filtered out or passed over, because a single NaN or infinity would upset the maxima and the
 * sorting. Legend and markers pick from the same list of flag colours, which ties a marker's
 * colour to the matching flag code.
 */
#include "core/transfers/transfergraphtexts.h"

#include "core/monitor/transferstatus.h"
#include "core/transfers/bottleneckname.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <set>

namespace transfergraph {

namespace {

// A rate axis that would span nothing gets this top (1 Mbit/s) instead.
constexpr double kMinimumRateTop = 1e6;

// The sign is dropped. An infinite value gives NaN, since infinity minus infinity is undefined,
// and rateAxisPrecision tests for that.
double fractionalPart(double value)
{
    const double magnitude = std::fabs(value);
    return magnitude - std::floor(magnitude);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("TransferDetailsWidget", text);
}

// The search starts at 0, so an empty series, or one with only negative values, gives 0.
double finiteMax(const graph::DataSet& data)
{
    double top = 0.0;
    for (const graph::Point& p : data.points)
        if (std::isfinite(p.y) && std::isfinite(p.x))
            top = std::max(top, p.y);
    return top;
}

QColor flagColourOr(const std::vector<QColor>& colours, int code, const QColor& fallback)
{
    if (code >= 0 && size_t(code) < colours.size() && colours[size_t(code)].isValid())
        return colours[size_t(code)];
    return fallback;
}

// The rank is the position in urgencyNames(), so a smaller number is more urgent; an unknown name
// gets the list's size.
int urgencyRank(const std::string& urgency)
{
    const std::vector<std::string>& names = urgencyNames();
    const auto it = std::find(names.begin(), names.end(), urgency);
    return int(it - names.begin());
}

QString stateText(int state)
{
    switch (state) {
    case 0:
        return tr("paused");
    case 1:
        return tr("no connection");
    case 2:
        return tr("queued");
    case 3:
        return tr("yielding");
    default:
        return {};
    }
}

} // namespace

QString rateText(double bitsPerSecond)
{
    const double v = bitsPerSecond / 1e6;
    const double fraction = fractionalPart(v);
    int decimals = 1;
    // Decimals follow the size of the fraction. 12.5 Mbit/s has fraction 0.5, whose logarithm of
    // -0.3 rounds up to 1 and is raised to 2, giving "12.50"; 0.004 needs 3 and gives "0.004". A
    // whole number such as 3 skips this step, which keeps log10 away from 0, and reads "3.0".
    if (fraction > 1e-6)
        decimals = std::clamp(int(std::ceil(std::fabs(std::log10(fraction)))), 2, 5);
    return QStringLiteral("%1").arg(v, 0, 'f', decimals);
}

QString packetLossText(double percent)
{
    return QStringLiteral("%1").arg(percent, 0, 'f', 0);
}

QString axisLabelText(double value, int precision)
{
    return QStringLiteral("%1").arg(value, 0, 'f', precision);
}

graph::DataSet finiteSeries(const graph::DataSet& data)
{
    graph::DataSet out(data.name);
    out.defaultValue = data.defaultValue;
    out.points.reserve(data.points.size());
    for (const graph::Point& p : data.points)
        if (std::isfinite(p.x) && std::isfinite(p.y))
            out.addPoint(p.x, p.y, p.flag);
    return out;
}

double throughputTop(const monitor::EventLog& log)
{
    // Throughput gets 20 % of headroom, while the send rate, used only when there are no
    // throughput samples, gets none.
    double top = log.throughput.display.empty() ? finiteMax(log.sendRate.display)
                                                : 1.2 * finiteMax(log.throughput.display);
    const double cap = finiteMax(log.rateCap.display);
    // With a throughput peak of 100 Mbit/s the top is 120: a cap of 110 already fits and changes
    // nothing, but a cap of 200 raises the top to 210 so that its line stays inside the graph.
    if (cap > top)
        top = 1.05 * cap;
    return top > 0.0 ? top : kMinimumRateTop;
}

int throughputLabelPrecision(double top)
{
    if (top < 1e6)
        return 3;
    if (top < 1e7)
        return 2;
    return 1;
}

double rateAxisTop(double maximum)
{
    return std::isfinite(maximum) && maximum > 0.0 ? maximum : kMinimumRateTop;
}

int rateAxisPrecision(double maximum)
{
    const double fraction = fractionalPart(maximum / 1e6);
    // Whole Mbit/s values need no decimals, and NaN from an infinite maximum must not reach the
    // conversion to int. For 1.05e6 the fraction 0.05 has the logarithm -1.3, which gives 2
    // decimals.
    if (!std::isfinite(fraction) || fraction <= 1e-6)
        return 0;
    return std::clamp(int(std::ceil(std::fabs(std::log10(fraction)))), 0, 4);
}

QString legendBlock(const QColor& colour, const QString& text)
{
    return QStringLiteral("<font color=%1>██</font> %2").arg(colour.name(), text);
}

QString legendLine(const QColor& colour, const QString& text)
{
    return QStringLiteral("<font color=%1>━━</font> %2").arg(colour.name(), text);
}

QString throughputLegend(const monitor::EventLog& log, const LegendColours& colours, bool packetLossShown,
                         bool rateCapShown)
{
    // The set lists each code once and in ascending order, however often it occurs in the samples;
    // flags outside 0 to 9 are ignored.
    std::set<int> codes;
    for (const graph::Point& p : log.throughput.display.points)
        if (p.flag >= 0 && p.flag <= 9)
            codes.insert(p.flag);

    const QString nbsp = QStringLiteral("&nbsp;&nbsp;");
    QString list;
    bool queuedOrDisconnected = false;
    for (int code : codes) {
        // These two codes are not listed as limits. graphMarkers uses their colours for the
        // "queued" and "no connection" markers instead.
        if (code == 5 || code == 6) {
            queuedOrDisconnected = true;
            continue;
        }
        list += nbsp + legendBlock(flagColourOr(colours.flagColours, code, colours.throughput), bottleneckName(code));
    }

    QString legend;
    // There are three cases: some limit was found and is listed, only codes 5 or 6 occurred and
    // the plain series title is enough, or no usable code occurred and the limit reads "not
    // reported".
    if (!list.isEmpty())
        legend = tr("throughput (Mbit/s) limited by:") + list;
    else if (queuedOrDisconnected)
        legend = legendBlock(colours.throughput, tr("throughput (Mbit/s)"));
    else
        legend = tr("throughput (Mbit/s) limited by:") + nbsp + legendBlock(colours.throughput, tr("not reported"));

    if (packetLossShown)
        legend += nbsp + legendLine(colours.packetLoss, tr(" packet loss (%)"));
    if (rateCapShown) {
        // The source is escaped because the legend is rich text.
        const QString capText = log.rateCapSource.isEmpty()
            ? tr(" rate cap")
            : tr(" rate cap - %1").arg(log.rateCapSource.toHtmlEscaped());
        legend += nbsp + legendLine(colours.rateCap, capText);
    }
    return legend;
}

bool urgencyRaised(const std::string& from, const std::string& to)
{
    return urgencyRank(to) < urgencyRank(from);
}

std::vector<Marker> graphMarkers(const monitor::EventLog& log, const MarkerColours& colours, double dataXMax)
{
    std::vector<Marker> markers;
    const double latest = std::max(log.snapshotElapsed, dataXMax);
    for (const monitor::EventLog::StateBand& band : log.stateBands) {
        // With the latest time at 60, an open span that began at 58 is still left out, and it
        // appears once the latest time reaches 61. A closed span gets its marker however short it
        // was.
        if (!std::isfinite(band.start) || (band.open && band.start > latest - 3.0))
            continue;
        QColor colour;
        switch (band.state) {
        case 0:
            colour = colours.paused;
            break;
        case 1:
            colour = flagColourOr(colours.flagColours, 6, colours.fallback);
            break;
        case 2:
            colour = flagColourOr(colours.flagColours, 5, colours.fallback);
            break;
        default:
            colour = flagColourOr(colours.flagColours, 4, colours.fallback);
            break;
        }
        markers.push_back({band.start, stateText(band.state), colour});
    }
    for (const monitor::EventLog::UrgencyChange& change : log.urgencyChanges) {
        if (!std::isfinite(change.time))
            continue;
        const QString arrow = urgencyRaised(change.from, change.to) ? QStringLiteral("↑") : QStringLiteral("↓");
        markers.push_back(
            {change.time, QStringLiteral("%1 %2").arg(QString::fromStdString(change.to), arrow), colours.urgency});
    }
    // State markers were added first, so the stable sort keeps them ahead of urgency markers at
    // the same time. Times that are not finite were dropped above, as NaN would break the ordering
    // the sort relies on.
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.x < b.x; });
    return markers;
}

std::pair<double, double> shownXRange(const monitor::EventLog& log, std::pair<double, double> dataRange)
{
    auto [xmin, xmax] = dataRange;
    // A data range with an end that is not finite is returned as it came. The end only ever moves
    // to the right, so samples later than the snapshot stay visible.
    if (!log.stateBands.empty() && log.stateBands.back().open && std::isfinite(xmin) && std::isfinite(xmax)
        && std::isfinite(log.snapshotElapsed))
        xmax = std::max(xmax, log.snapshotElapsed);
    return {xmin, xmax};
}

std::pair<double, double> withMinimumSpan(std::pair<double, double> range, double span)
{
    auto [xmin, xmax] = range;
    // Only the right end moves: 2 to 5 with a span of 10 becomes 2 to 12.
    if (std::isfinite(xmin) && std::isfinite(xmax) && xmax - xmin < span)
        xmax = xmin + span;
    return {xmin, xmax};
}

} // namespace transfergraph
