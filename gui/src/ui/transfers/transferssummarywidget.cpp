/*
 * Shows a clickable strip with four transfer counters and one progress bar. The constructor builds
 * the labels, colours the pills, styles the frame and then reads the first figures; refresh
 * repeats that reading from the monitor's current list. The counts do not come from the proxy
 * model, which is only created and handed out here. Pointer movement changes a property on the
 * frame, and its style sheet turns that into a highlighted border.
 */
#include "ui/transfers/transferssummarywidget.h"

#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The $ names are not Qt style sheet syntax, so this text has to go through
// AppTheme::applyStyleSheet and not straight to setStyleSheet.
const char* const kProgressStyle =
    "QProgressBar[summaryStyle=\"true\"] { font-size: 1px; height: 4px; max-height: 4px; color: transparent; "
    "background-color: $SUNKEN; border: 1px solid transparent; border-radius: 2px; }\n"
    "QProgressBar[summaryStyle=\"true\"]::chunk { background-color: $TRANSFER_ACTIVE; border: none; "
    "border-radius: 2px; }";
// The hover rule wins on the border because its property selector is more specific, whatever the
// order. The background still comes from the second rule.
const char* const kFrameStyle = "QFrame#TransfersSummaryFrame[hover=\"true\"] { border: 1px solid $INTERACTION; }\n"
                                "QFrame#TransfersSummaryFrame { border: 1px solid $BORDER; "
                                "background-color: $RAISED_PANEL; }";

QFrame* verticalLine(const char* name, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The three colours are used in the order background, text, border. QColor::name gives #rrggbb, so
// any transparency is dropped.
QString pillStyle(uint32_t status)
{
    const std::array<QColor, 3> colours = statusPillColours(status);
    return QStringLiteral("background-color: %1;color: %2;border: 1px solid %3;border-radius: 2px;"
                          "padding: 3px 5px 2px 5px;")
        .arg(colours[0].name(), colours[1].name(), colours[2].name());
}

} // namespace

TransfersSummaryWidget::TransfersSummaryWidget(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TransfersSummaryWidget"));
    setWindowTitle(tr("Summary"));
    resize(996, 34);
    // Overrides the height just given: the strip starts 996 wide and 48 high, and only its width
    // can change.
    setFixedHeight(48);
    setContentsMargins(0, 0, 0, 0);
    mProxyModel = new TransfersProxyModel(this);
    // Has to come before the styling and refresh below, which use the labels, the bar and the
    // frame it creates.
    buildForm();
    applyPillStyles();
    // Under another application class the cast gives null, and the pills then follow a theme
    // change only if applyPillStyles is called from outside.
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &TransfersSummaryWidget::applyPillStyles);

    AppTheme::applyStyleSheet(mProgress, QLatin1String(kProgressStyle));
    mProgress->setProperty("summaryStyle", true);
    mProgress->setRange(0, 100);
    mFrame->setFixedHeight(48);
    mFrame->setContentsMargins(0, 0, 0, 0);
    mFrame->setToolTip(tr("Click to view transfers."));
    // More than a reset: setHover is what applies the frame's style sheet, so without this call
    // the border and fill would be missing until the pointer first enters.
    setHover(false);
    refresh();
}

// Builds a title and its count label and hands the label back through count, for refresh to fill.
// The layout is returned without a parent, and the caller's addLayout takes it over. The labels
// belong to the frame.
QLayout* TransfersSummaryWidget::counterGroup(const char* layoutName, const char* titleName, const QString& title,
                                              const char* countName, QLabel** count)
{
    auto* group = new QHBoxLayout;
    group->setObjectName(layoutName);
    group->setSpacing(8);
    group->setSizeConstraint(QLayout::SetMaximumSize);
    auto* titleLabel = new QLabel(title, mFrame);
    titleLabel->setObjectName(titleName);
    titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    titleLabel->setMaximumHeight(18);
    titleLabel->setProperty("compactStyle", true);
    // A label without text interaction ignores mouse events, so a click on it goes on to the strip
    // and still emits clicked.
    titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    *count = new QLabel(QStringLiteral("0"), mFrame);
    (*count)->setObjectName(countName);
    (*count)->setMinimumSize(18, 18);
    (*count)->setMaximumHeight(18);
    (*count)->setProperty("countStyle", true);
    (*count)->setTextFormat(Qt::PlainText);
    (*count)->setAlignment(Qt::AlignCenter);
    (*count)->setTextInteractionFlags(Qt::NoTextInteraction);
    (*count)->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    group->addWidget(titleLabel);
    group->addWidget(*count);
    return group;
}

void TransfersSummaryWidget::buildForm()
{
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    mFrame = new QFrame(this);
    mFrame->setObjectName(QStringLiteral("TransfersSummaryFrame"));
    mFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    verticalLayout->addWidget(mFrame);

    auto* row = new QHBoxLayout(mFrame);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(16);
    row->setContentsMargins(8, 0, 16, 0);
    row->addLayout(counterGroup("activeLayout", "activeLabel", tr("Active"), "active", &mActive));
    row->addWidget(verticalLine("line", mFrame));
    row->addLayout(counterGroup("completedLayout", "completedLabel", tr("Completed"), "completed", &mCompleted));
    row->addWidget(verticalLine("line_2", mFrame));
    row->addLayout(counterGroup("suspendedLayout", "suspendedLabel", tr("Suspended"), "suspended", &mSuspended));
    row->addWidget(verticalLine("line_3", mFrame));
    row->addLayout(counterGroup("errorsLayout", "errorsLabel", tr("Errors"), "errors", &mErrors));
    row->addWidget(verticalLine("line_4", mFrame));
    row->addSpacerItem(new QSpacerItem(112, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));

    auto* progressRow = new QHBoxLayout;
    progressRow->setObjectName(QStringLiteral("horizontalLayout"));
    progressRow->setSpacing(6);
    mProgressLabel = new QLabel(QStringLiteral("0.0%"), mFrame);
    mProgressLabel->setObjectName(QStringLiteral("progressLabel"));
    mProgressLabel->setProperty("compactStyle", true);
    mProgress = new QProgressBar(mFrame);
    mProgress->setObjectName(QStringLiteral("progress"));
    mProgress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mProgress->setValue(0);
    mProgress->setTextVisible(false);
    progressRow->addWidget(mProgressLabel);
    progressRow->addWidget(mProgress);
    progressRow->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    // The stretch of 1 gives the progress part the first claim on spare width; the counters are
    // added without any.
    row->addLayout(progressRow, 1);
}

void TransfersSummaryWidget::applyPillStyles()
{
    // The Sending colours stand for every transfer counted as active, whatever its exact status.
    mActive->setStyleSheet(pillStyle(monitor::Sending));
    mCompleted->setStyleSheet(pillStyle(monitor::Complete));
    mSuspended->setStyleSheet(pillStyle(monitor::Suspended));
    mErrors->setStyleSheet(pillStyle(monitor::Error));
}

// Counts by the status the server reported: a cancelled transfer is an error here.
void TransfersSummaryWidget::refresh()
{
    int active = 0;
    int completed = 0;
    int suspended = 0;
    int errors = 0;
    // Bytes are summed over active transfers only, so larger ones weigh more: 30 of 100 and 50 of
    // 300 give 80 of 400, or 20%. A transfer that completes leaves both sums, so the figure can
    // fall: 100 of 100 beside 0 of 100 shows 50% until the first is Complete, then 0%.
    uint64_t acked = 0;
    uint64_t total = 0;
    TransfersMonitor* monitor = TransfersMonitor::sSingleton.get();
    // Without a monitor or a list the loop is skipped, and the strip shows zeros and 0.0%.
    if (const monitor::TransfersRef transfers = monitor ? monitor->transfers() : nullptr) {
        for (const auto& transfer : *transfers) {
            switch (transfer->status) {
            case monitor::Error: ++errors; break;
            case monitor::Suspended: ++suspended; break;
            case monitor::Complete: ++completed; break;
            // Any status not named above counts as active, NotResponding for instance, and so
            // would a newly added one.
            default:
                ++active;
                acked += transfer->bytesAcked;
                total += transfer->totalBytes;
                break;
            }
        }
    }
    mActive->setText(QString::number(active));
    mCompleted->setText(QString::number(completed));
    mSuspended->setText(QString::number(suspended));
    mErrors->setText(QString::number(errors));

    // A server may acknowledge more than the total it announced: the bar and the text stop at 100.
    const double progress = total == 0 ? 0.0 : std::clamp(double(acked) / double(total) * 100.0, 0.0, 100.0);
    mProgress->show();
    // The bar rounds down while the text rounds to one decimal: 66.67 gives a bar at 66 and the
    // text 66.7%, and 99.96 gives 99 and 100.0%.
    mProgress->setValue(int(std::floor(progress)));
    // The L in %L1 formats the number for the default locale, which may use a decimal comma.
    mProgressLabel->setText(QStringLiteral("%L1%").arg(progress, 0, 'f', 1));
}

void TransfersSummaryWidget::setHover(bool hover)
{
    mHover = hover;
    mFrame->setProperty("hover", hover);
    // Qt does not evaluate property selectors again when a property changes, so the sheet is
    // applied anew for the border to follow.
    AppTheme::applyStyleSheet(this, QLatin1String(kFrameStyle));
}

void TransfersSummaryWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Sent for the release of any mouse button, after the base class has handled the event.
    emit clicked();
}

void TransfersSummaryWidget::enterEvent(QEnterEvent* event)
{
    // Qt sends no leave event when the pointer moves onto a child widget, so the highlight stays
    // on over the labels and the bar.
    setHover(true);
    QWidget::enterEvent(event);
}

void TransfersSummaryWidget::leaveEvent(QEvent* event)
{
    setHover(false);
    QWidget::leaveEvent(event);
}
