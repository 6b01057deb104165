/*
 * Builds a page with a fixed-height header above a read-only text view and appends one HTML
 * paragraph per status message. The constructor creates the layout, adds the view and then
 * subscribes to four StatusHub signals. Each slot only adds its kind and passes the message to
 * appendMessage, which escapes, links and colours it. Links activated in the view are passed on
 * through the widget's own linkActivated signal.
 */
#include "mainwindow/logwidget.h"

#include "core/apphelpers.h"
#include "core/statushub.h"
#include "mainwindow/plaintextedit.h"
#include "widgets/src/apptheme.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

LogWidget::LogWidget(QWidget* parent)
    : QWidget(parent)
{
    // Must run first: it creates the header frame and the layout used below.
    buildForm();
    AppTheme::applyStyleSheet(mHeaderFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));

    mTextView = new PlainTextEdit(this);
    mTextView->setReadOnly(true);
    mTextView->setUndoRedoEnabled(false);
    // Has to follow setReadOnly, which sets the interaction flags itself and would overwrite
    // these.
    mTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    mTextView->setMaximumBlockCount(kMaximumLines);
    mVerticalLayout->addWidget(mTextView);

    StatusHub* hub = StatusHub::instance();
    connect(hub, &StatusHub::statusNotification, this, &LogWidget::logNotification);
    connect(hub, &StatusHub::statusMessage, this, &LogWidget::logMessage);
    connect(hub, &StatusHub::statusWarning, this, &LogWidget::logWarning);
    connect(hub, &StatusHub::statusError, this, &LogWidget::logError);
    connect(mTextView, &PlainTextEdit::linkActivated, this, &LogWidget::linkActivated);
}

void LogWidget::buildForm()
{
    setWindowTitle(QStringLiteral("Velmorant"));
    mVerticalLayout = new QVBoxLayout(this);
    mVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    mVerticalLayout->setSpacing(0);
    mVerticalLayout->setContentsMargins(0, 0, 0, 0);

    mHeaderFrame = new QFrame(this);
    mHeaderFrame->setObjectName(QStringLiteral("headerFrame"));
    mHeaderFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mHeaderFrame->setMinimumHeight(45);
    mHeaderFrame->setMaximumHeight(45);
    auto* headerLayout = new QHBoxLayout(mHeaderFrame);
    headerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    headerLayout->setSpacing(10);
    headerLayout->setContentsMargins(10, 0, 20, 0);
    mHeaderLabel = new QLabel(tr("LOG    "), mHeaderFrame);
    mHeaderLabel->setObjectName(QStringLiteral("headerLabel"));
    mHeaderLabel->setProperty("headerStyle", true);
    headerLayout->addWidget(mHeaderLabel);
    headerLayout->addStretch();
    mVerticalLayout->addWidget(mHeaderFrame);
}

void LogWidget::logNotification(const StatusMessage& msg)
{
    appendMessage(Notification, msg);
}

void LogWidget::logMessage(const StatusMessage& msg)
{
    appendMessage(Message, msg);
}

void LogWidget::logWarning(const StatusMessage& msg)
{
    appendMessage(Warning, msg);
}

void LogWidget::logError(const StatusMessage& msg)
{
    appendMessage(Error, msg);
}

void LogWidget::appendMessage(int kind, const StatusMessage& msg)
{
    if (msg.text.isEmpty())
        return;
    // simplified() folds line breaks and runs of spaces, so a message takes one paragraph.
    // Escaping makes markup in the text show literally: "a < b" becomes "a &lt; b".
    QString line = (formatDateTime(QDateTime::currentDateTime()) + QLatin1Char(' ') + msg.text)
                       .simplified()
                       .toHtmlEscaped();
    // Added after the escaping, or the link's own tags would be escaped too. The two-argument
    // arg() substitutes in one pass, so a "%2" inside the message text is left as it is.
    if (msg.hasLink)
        line = QStringLiteral("%1 (%2)").arg(line, msg.linkHtml(QString()));

    // Stays empty for notifications and messages, which then show in the view's default colour.
    QString style;
    if (kind == Warning)
        style = QStringLiteral("color:%1").arg(AppTheme::color("accent_3").name());
    else if (kind == Error)
        style = QStringLiteral("color:%1").arg(AppTheme::color("accent_4").name());
    mTextView->appendHtml(QStringLiteral("<p style=\"white-space:pre-wrap;%1\">%2</p>").arg(style, line));
}
