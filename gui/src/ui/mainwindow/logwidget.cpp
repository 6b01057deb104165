#include "ui/mainwindow/logwidget.h"

#include "core/common/apphelpers.h"
#include "core/common/statushub.h"
#include "ui/mainwindow/plaintextedit.h"
#include "widgets/src/apptheme.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

LogWidget::LogWidget(QWidget* parent)
    : QWidget(parent)
{
    buildForm();
    AppTheme::applyStyleSheet(mHeaderFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));

    mTextView = new PlainTextEdit(this);
    mTextView->setReadOnly(true);
    mTextView->setUndoRedoEnabled(false);
    mTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    mTextView->setMaximumBlockCount(kMaximumLines);
    mVerticalLayout->addWidget(mTextView);
    mLinkColour = QGuiApplication::palette().color(QPalette::Link);

    StatusHub* hub = StatusHub::instance();
    connect(hub, &StatusHub::statusNotification, this, &LogWidget::logNotification);
    connect(hub, &StatusHub::statusMessage, this, &LogWidget::logMessage);
    connect(hub, &StatusHub::statusWarning, this, &LogWidget::logWarning);
    connect(hub, &StatusHub::statusError, this, &LogWidget::logError);
    connect(mTextView, &PlainTextEdit::linkActivated, this, &LogWidget::linkActivated);

    mFlushTimer.setSingleShot(true);
    mFlushTimer.setInterval(0);
    connect(&mFlushTimer, &QTimer::timeout, this, &LogWidget::flushPendingLines);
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
    QString style;
    if (kind == Warning)
        style = QStringLiteral("color:%1").arg(AppTheme::color("accent_3").name());
    else if (kind == Error)
        style = QStringLiteral("color:%1").arg(AppTheme::color("accent_4").name());
    mPendingLines.push_back({style, (timeStamp() + QLatin1Char(' ') + msg.text).simplified(), msg});
    // A line beyond the cap would be dropped as soon as it was shown.
    if (mPendingLines.size() > size_t(kMaximumLines))
        mPendingLines.pop_front();
    if (!mFlushTimer.isActive())
        mFlushTimer.start();
}

void LogWidget::flushPendingLines()
{
    mFlushTimer.stop();
    if (mPendingLines.empty())
        return;
    recolourLinks();
    // The view follows new lines while its last line is in sight, as an appended paragraph does.
    QScrollBar* bar = mTextView->verticalScrollBar();
    const bool atBottom = mTextView->isVisible() && bar->value() == bar->maximum();
    makeRoomFor(int(mPendingLines.size()));
    QTextCursor cursor(mTextView->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const PendingLine& line : mPendingLines)
        insertLine(cursor, line);
    cursor.endEditBlock();
    mPendingLines.clear();
    if (atBottom)
        bar->setValue(bar->maximum());
}

// Drops the oldest lines so that the new ones fit under the cap. The document's own block limit
// would do it too, but it steps over the dropped lines one by one and lays out each of them first.
void LogWidget::makeRoomFor(int lines)
{
    QTextDocument* doc = mTextView->document();
    const int excess = (doc->isEmpty() ? 0 : doc->blockCount()) + lines - kMaximumLines;
    if (excess <= 0)
        return;
    if (excess >= doc->blockCount()) {
        mTextView->clear();
        return;
    }
    QTextCursor cursor(doc);
    cursor.setPosition(doc->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// Writes the line as its rich text "<p style=...>line (<a href=...>link</a>)</p>" would show it,
// without parsing that text for every line. A line whose link could read differently as rich
// text (white space kept by the paragraph's style, control characters) goes through the parser.
void LogWidget::insertLine(QTextCursor& cursor, const PendingLine& line)
{
    const StatusMessage& msg = line.message;
    const bool plain = !hasControlCharacter(line.text)
        && (!msg.hasLink
            || (msg.linkText == msg.linkText.simplified() && !hasControlCharacter(msg.linkText)
                && !hasControlCharacter(msg.linkTarget)));
    if (!plain) {
        if (!cursor.document()->isEmpty())
            cursor.insertBlock();
        cursor.insertHtml(lineHtml(line));
        return;
    }
    const LineFormats& formats = formatsFor(line.style);
    if (cursor.document()->isEmpty())
        cursor.setBlockFormat(formats.block);
    else
        cursor.insertBlock(formats.block);
    cursor.insertText(line.text, formats.text);
    if (!msg.hasLink)
        return;
    cursor.insertText(QStringLiteral(" ("), formats.text);
    QTextCharFormat link = formats.link;
    link.setAnchorHref(msg.linkTarget);
    cursor.insertText(msg.linkText, link);
    cursor.insertText(QStringLiteral(")"), formats.text);
}

const LogWidget::LineFormats& LogWidget::formatsFor(const QString& style)
{
    const auto found = mLineFormats.constFind(style);
    if (found != mLineFormats.constEnd())
        return *found;
    QTextDocument sample;
    sample.setDefaultFont(mTextView->document()->defaultFont());
    QTextCursor cursor(&sample);
    cursor.insertHtml(lineHtml({style, QStringLiteral("x"), StatusMessage(QStringLiteral("x"), QStringLiteral("y"),
                                                                           QStringLiteral("z"))}));
    const QTextBlock block = sample.firstBlock();
    LineFormats formats;
    formats.block = block.blockFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        (format.isAnchor() ? formats.link : formats.text) = format;
    }
    return *mLineFormats.insert(style, formats);
}

// Qt's rich text import writes the palette's link colour into each link it reads: after a theme
// switch the cached formats and the links already shown would keep the old variant's colour
// (the dark variant's white on the light variant's white page).
void LogWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        recolourLinks();
}

void LogWidget::recolourLinks()
{
    const QColor colour = QGuiApplication::palette().color(QPalette::Link);
    if (!mTextView || colour == mLinkColour)
        return;
    mLinkColour = colour;
    mLineFormats.clear();
    QTextDocument* doc = mTextView->document();
    QTextCharFormat recoloured;
    recoloured.setForeground(colour);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(recoloured);
        }
    }
    cursor.endEditBlock();
}

QString LogWidget::lineHtml(const PendingLine& line)
{
    QString text = line.text.toHtmlEscaped();
    if (line.message.hasLink)
        text = QStringLiteral("%1 (%2)").arg(text, line.message.linkHtml(QString()));
    return QStringLiteral("<p style=\"white-space:pre-wrap;%1\">%2</p>").arg(line.style, text);
}

QString LogWidget::timeStamp()
{
    // Formatting the local date is the costly part of a line (it consults the time zone); the
    // text changes once a second.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (second != mStampSecond || use24HourClock() != mStampClock24) {
        mStampSecond = second;
        mStampClock24 = use24HourClock();
        mStampText = formatDateTime(QDateTime::fromSecsSinceEpoch(second));
    }
    return mStampText;
}
