/*
 * Exercises the log view from message to painted line: messages come in through the hub's signals
 * or the log's own methods, wait as pending lines, and reach the text document once they are
 * flushed. The checks then read document blocks, character formats or link clicks, so most tests
 * call flushPendingLines before looking. Lines begin with a time stamp, which is why texts are
 * compared by their ending. The hub and the application theme are shared by the whole process, so
 * a test that changes the variant puts the dark one back.
 */
#include "ui/mainwindow/logwidget.h"

#include "core/common/statushub.h"
#include "mainwindowtestapp.h"
#include "ui/mainwindow/plaintextedit.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QUuid>

namespace {

// The viewport point in the middle of the first occurrence of text.
QPoint pointOf(PlainTextEdit* view, const QString& text)
{
    // The text must occur in the document: a failed search gives a null cursor, and the point
    // would then come from the start of the document.
    const QTextCursor found = view->document()->find(text);
    QTextCursor middle(view->document());
    // One character into the match, between "E" and "d" for "Edit", so that the point lies within
    // the word and not on its left border. The rectangle is in viewport coordinates, which the
    // mouse events and anchorAt() take.
    middle.setPosition(found.selectionStart() + 1);
    return view->cursorRect(middle).center();
}

QColor blockColour(const QTextBlock& block)
{
    // Reads the first fragment alone, so for a line with a link this is the colour of the text
    // before the link. The block must not be empty, as it would have no fragment to read.
    return block.begin().fragment().charFormat().foreground().color();
}

} // namespace

TEST(LogWidget, LinesAreEscapedSimplifiedAndColouredByKind)
{
    // The log has to exist before the signals are emitted, since a signal is not kept for
    // receivers that connect later.
    LogWidget log;
    StatusHub* hub = StatusHub::instance();
    // Messages without text must leave no line behind, not even a bare time stamp, whether they
    // are plain messages or errors.
    emit hub->statusMessage(StatusMessage(QString()));
    emit hub->statusError(StatusMessage(QString()));
    log.flushPendingLines();
    EXPECT_TRUE(log.textView()->toPlainText().isEmpty());

    StatusMessage spaced;
    // Covers three rules at once: runs of spaces and the line break shrink to one space, tags stay
    // visible as typed, and "&amp;" is not decoded to "&".
    spaced.text = QStringLiteral("a  <b>x</b>   &amp;\n next");
    emit hub->statusMessage(spaced);
    emit hub->statusNotification(StatusMessage(QStringLiteral("note")));
    emit hub->statusWarning(StatusMessage(QStringLiteral("careful")));
    emit hub->statusError(StatusMessage(QStringLiteral("broken")));
    log.flushPendingLines();

    QTextDocument* doc = log.textView()->document();
    // Four messages give four blocks, so the line break inside the first one did not split it.
    // This is fatal because the lookups below need the blocks to exist.
    ASSERT_EQ(doc->blockCount(), 4);
    EXPECT_TRUE(doc->findBlockByNumber(0).text().endsWith(QStringLiteral(" a <b>x</b> &amp; next")))
        << doc->findBlockByNumber(0).text().toStdString();
    EXPECT_TRUE(doc->findBlockByNumber(1).text().endsWith(QStringLiteral(" note")));
    // The plain message sets the reference colour: a notification has to match it, while warnings
    // and errors have their own theme colours.
    const QColor defaultColour = blockColour(doc->findBlockByNumber(0));
    EXPECT_EQ(blockColour(doc->findBlockByNumber(1)), defaultColour);
    EXPECT_EQ(blockColour(doc->findBlockByNumber(2)), AppTheme::color("accent_3"));
    EXPECT_EQ(blockColour(doc->findBlockByNumber(3)), AppTheme::color("accent_4"));
}

TEST(LogWidget, KeepsTheNewestLinesUpToTheCap)
{
    LogWidget log;
    const int total = LogWidget::kMaximumLines + 5;
    for (int i = 0; i < total; ++i) {
        log.logMessage(StatusMessage(QStringLiteral("line %1").arg(i)));
        // Gives the event loop a turn at i = 0, 1000, 2000 and so on, so that the log can write
        // lines in between instead of receiving them in one go.
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    // Nothing is flushed by hand here, so the test waits up to ten seconds for the log to write
    // the newest line by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.textView()->document()->lastBlock().text().endsWith(
                                          QStringLiteral(" line %1").arg(total - 1)); },
                                10000));
    QTextDocument* doc = log.textView()->document();
    EXPECT_EQ(doc->blockCount(), LogWidget::kMaximumLines);
    EXPECT_TRUE(doc->firstBlock().text().endsWith(QStringLiteral(" line 5")));
    EXPECT_TRUE(doc->lastBlock().text().endsWith(QStringLiteral(" line %1").arg(total - 1)));
}

TEST(LogWidget, MoreLinesThanTheCapInOnePassKeepTheNewest)
{
    LogWidget log;
    // Already in the document when the large batch arrives, so the pass has to remove old blocks
    // as well as skip pending lines that would not fit.
    log.logMessage(StatusMessage(QStringLiteral("before")));
    log.flushPendingLines();
    const int total = LogWidget::kMaximumLines + 5;
    for (int i = 0; i < total; ++i)
        log.logMessage(StatusMessage(QStringLiteral("line %1").arg(i)));
    log.flushPendingLines();
    QTextDocument* doc = log.textView()->document();
    EXPECT_EQ(doc->blockCount(), LogWidget::kMaximumLines);
    EXPECT_TRUE(doc->firstBlock().text().endsWith(QStringLiteral(" line 5")));
    EXPECT_TRUE(doc->lastBlock().text().endsWith(QStringLiteral(" line %1").arg(total - 1)));
}

namespace {

// The paragraph the log's rules give for a message: the escaped line, the link in parentheses.
QString paragraphHtml(const QString& stamp, int kind, const StatusMessage& msg)
{
    // Whitespace is reduced before escaping, and the link is added after it, because linkHtml()
    // returns markup that escaping would turn into visible text.
    QString line = (stamp + QLatin1Char(' ') + msg.text).simplified().toHtmlEscaped();
    if (msg.hasLink)
        line = QStringLiteral("%1 (%2)").arg(line, msg.linkHtml(QString()));
    // Stays empty for messages and notifications, whose paragraph then carries no colour of its
    // own and takes the default one.
    QString style;
    if (kind == LogWidget::Warning || kind == LogWidget::Error)
        style = QStringLiteral("color:%1").arg(AppTheme::color(kind == LogWidget::Warning ? "accent_3" : "accent_4").name());
    return QStringLiteral("<p style=\"white-space:pre-wrap;%1\">%2</p>").arg(style, line);
}

// Text, paragraph format and character formats of every line, as one comparable text.
QStringList describe(QTextDocument* doc)
{
    // Fragment borders are part of the result: the same text split differently into formatted runs
    // gives a different description, so a link that starts one character late is noticed.
    QStringList lines;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QString line = block.text();
        // Paragraph margins left out: the plain-text layout does not use them, and Qt's own appends
        // vary them with the paragraphs before.
        for (const auto& [key, value] : block.blockFormat().properties().asKeyValueRange())
            if (key != QTextFormat::BlockTopMargin && key != QTextFormat::BlockBottomMargin)
                line += QStringLiteral(" |b%1=%2").arg(key).arg(value.toString());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            line += QStringLiteral(" |[%1]").arg(it.fragment().text());
            // The foreground is a brush, which a variant can't turn into text, so it is written as
            // a colour name. Otherwise two different colours would both read as an empty value.
            const QTextCharFormat format = it.fragment().charFormat();
            for (const auto& [key, value] : format.properties().asKeyValueRange())
                line += QStringLiteral(" %1=%2").arg(key).arg(key == QTextFormat::ForegroundBrush
                                                                   ? format.foreground().color().name()
                                                                   : value.toString());
        }
        lines.append(line);
    }
    return lines;
}

} // namespace

// The view writes lines straight into its document; they must show exactly what appending each
// message's paragraph as rich text shows.
TEST(LogWidget, LinesShowWhatTheirRichTextShows)
{
    // Each kind appears with texts that are easy to get wrong: markup, quotes, a character beyond
    // ASCII, link labels with spaces or none, a target with quotes, a control character. Keep
    // "plain line" first and "control" last, since the time stamp check below relies on both.
    const std::vector<std::pair<int, StatusMessage>> messages = {
        {LogWidget::Message, StatusMessage(QStringLiteral("plain line"))},
        {LogWidget::Warning, StatusMessage(QStringLiteral("a  <b>x</b> &amp; \"q\"\n next \u279b"))},
        {LogWidget::Error, StatusMessage(QStringLiteral("failed"), QStringLiteral("Edit"), QStringLiteral("editLocation:{1}"))},
        {LogWidget::Notification, StatusMessage(QStringLiteral("shown"), QStringLiteral("Show <all>"), QStringLiteral("monitorTransfer:a\"b&c"))},
        {LogWidget::Warning, StatusMessage(QStringLiteral("spaced link"), QStringLiteral("two  spaces\nand a break"), QStringLiteral("x"))},
        {LogWidget::Message, StatusMessage(QStringLiteral("empty link"), QString(), QStringLiteral("monitorTransfer:1"))},
        {LogWidget::Error, StatusMessage(QStringLiteral("last"))},
        {LogWidget::Message, StatusMessage(QStringLiteral("control \x01 character"))},
    };
    // The lines carry the time of logging: compare when all of them were logged within one second.
    for (int attempt = 0; attempt < 3; ++attempt) {
        LogWidget log;
        for (const auto& [kind, msg] : messages)
            log.appendMessage(kind, msg);
        log.flushPendingLines();
        QTextDocument* doc = log.textView()->document();
        const QString first = doc->firstBlock().text();
        // Cuts the 11 characters of " plain line" off the first line, which leaves the stamp in
        // whatever format the log writes it.
        const QString stamp = first.left(first.size() - QStringLiteral(" plain line").size());
        // A different stamp on the last line means the clock moved on while logging. The reference
        // uses a single stamp, so this attempt can't be compared and a new log is filled.
        if (!doc->lastBlock().text().startsWith(stamp + QStringLiteral(" control")))
            continue;
        // A plain editor without the log's code, filled through Qt's rich text import, supplies
        // the expected result.
        QPlainTextEdit reference;
        for (const auto& [kind, msg] : messages)
            reference.appendHtml(paragraphHtml(stamp, kind, msg));
        // Compared as one string each, so a failure prints both documents in full.
        EXPECT_EQ(describe(doc).join(QLatin1Char('\n')).toStdString(),
                  describe(reference.document()).join(QLatin1Char('\n')).toStdString());
        return;
    }
    FAIL() << "the clock moved on during every attempt";
}

// Sets up a shown log with a link in its first line and plain text in its second. The tests get
// the link's position and its target ready for mouse events.
class LogLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Positions in the text depend on the layout, so the size is set and the widget shown
        // before any point is worked out.
        mLog.resize(700, 300);
        mLog.show();
        mTarget = QStringLiteral("editLocation:%1").arg(QUuid::createUuid().toString());
        mLog.logMessage(StatusMessage(QStringLiteral("Location changed"), QStringLiteral("Edit"), mTarget));
        mLog.logMessage(StatusMessage(QStringLiteral("second line, long enough to release elsewhere")));
        mLog.flushPendingLines();
        mView = mLog.textView();
        mLink = pointOf(mView, QStringLiteral("Edit"));
        // Proves that the point really hits the link. If it doesn't, the fatal failure keeps the
        // test body from running, so a click that missed can't pass for a link that stayed silent.
        ASSERT_EQ(mView->anchorAt(mLink), mTarget);
    }

    LogWidget mLog;
    // Belongs to mLog and is valid as long as it.
    PlainTextEdit* mView = nullptr;
    QString mTarget;
    // In viewport coordinates, and right only while the text and size stay as SetUp left them.
    QPoint mLink;
};

TEST_F(LogLinkTest, ShowsTheLinkInParenthesesAfterTheText)
{
    EXPECT_TRUE(mView->document()->firstBlock().text().endsWith(QStringLiteral(" Location changed (Edit)")));
}

// Two gestures that must not fire come first, a right click on the link and a left press released
// on the other line. They share one spy with the good click, so the final count of 1 also covers
// them.
TEST_F(LogLinkTest, FiresOnlyOnLeftPressAndReleaseOnTheSameLink)
{
    QSignalSpy spy(&mLog, &LogWidget::linkActivated);
    QWidget* viewport = mView->viewport();
    const QPoint elsewhere = pointOf(mView, QStringLiteral("elsewhere"));

    QTest::mouseClick(viewport, Qt::RightButton, {}, mLink);
    QTest::mousePress(viewport, Qt::LeftButton, {}, mLink);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, elsewhere);
    EXPECT_EQ(spy.count(), 0);

    // The pointer moves by one pixel between press and release, but stays on the link, so this
    // still counts as a click.
    QTest::mousePress(viewport, Qt::LeftButton, {}, mLink);
    QTest::mouseMove(viewport, mLink + QPoint(1, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, mLink + QPoint(1, 0));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), mTarget);
}

TEST(LogWidgetLinks, ActsOnlyOnTheProgramsOwnLinkForms)
{
    LogWidget log;
    log.resize(700, 300);
    log.show();
    QSignalSpy spy(&log, &LogWidget::linkActivated);
    const QStringList targets = {QStringLiteral("https://example.invalid/x"), QStringLiteral("editLocation:a:b"),
                                 QStringLiteral("openFile:/etc/passwd"), QStringLiteral("monitorTransfer:7")};
    for (const QString& target : targets) {
        // Each round needs an empty document, because pointOf() takes the first "Go" and would
        // otherwise keep finding the first target's line.
        log.textView()->clear();
        log.logMessage(StatusMessage(QStringLiteral("text"), QStringLiteral("Go"), target));
        log.flushPendingLines();
        const QPoint link = pointOf(log.textView(), QStringLiteral("Go"));
        // The text is an anchor for each target, accepted or not, so a missing signal comes from
        // the check on the click and not from a missing link.
        ASSERT_EQ(log.textView()->anchorAt(link), target);
        QTest::mouseClick(log.textView()->viewport(), Qt::LeftButton, {}, link);
    }
    // Four clicks, one signal: the web address, the editLocation form with a second colon and the
    // openFile form stay silent.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("monitorTransfer:7"));
}

TEST(LogWidget, NewLinesTakeTheColourOfTheCurrentVariant)
{
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    LogWidget log;
    log.logWarning(StatusMessage(QStringLiteral("dark")));
    const QColor darkColour = AppTheme::color("accent_3");
    // The first line is logged before the switch, but the explicit flush comes after it. Its dark
    // colour must therefore be settled when it is logged, not when it is flushed.
    app->applyTheme(AppTheme::Light);
    log.logWarning(StatusMessage(QStringLiteral("light")));
    log.flushPendingLines();
    const QColor lightColour = AppTheme::color("accent_3");
    // The application outlives this test, so the dark variant is restored before the checks, where
    // a fatal one could end the test early.
    app->applyTheme(AppTheme::Dark);
    ASSERT_NE(darkColour, lightColour);
    EXPECT_EQ(blockColour(log.textView()->document()->findBlockByNumber(0)), darkColour);
    EXPECT_EQ(blockColour(log.textView()->document()->findBlockByNumber(1)), lightColour);
}

// Links stay readable in every variant, in new lines and in lines logged before a switch: Qt's
// rich text import fixes a link's colour when it reads it.
TEST(LogWidget, LinksAreReadableInEveryVariantAfterSwitches)
{
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    LogWidget log;
    log.resize(700, 300);
    log.show();
    int logged = 0;
    // Two links are added per round and the old ones stay, so 2, 4, 6 and then 8 links are
    // measured. From the second round on this includes links logged under the other variant.
    for (const auto variant : {AppTheme::Dark, AppTheme::Light, AppTheme::Dark, AppTheme::Light}) {
        app->applyTheme(variant);
        // Lets work queued by the theme change run before new lines are logged and colours are
        // read.
        QCoreApplication::processEvents();
        log.logMessage(StatusMessage(QStringLiteral("Location changed"), QStringLiteral("Edit"),
                                     QStringLiteral("editLocation:{1}")));
        log.logWarning(StatusMessage(QStringLiteral("Studio: the server answers slowly"),
                                     QStringLiteral("Click to edit Location"), QStringLiteral("editLocation:{2}")));
        log.flushPendingLines();
        logged += 2;
        const QColor page = log.textView()->viewport()->palette().color(QPalette::Base);
        int links = 0;
        for (QTextBlock block = log.textView()->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isAnchor())
                    continue;
                ++links;
                const QColor ink = format.foreground().color();
                EXPECT_GE(contrast::ratio(ink, page), 4.5)
                    << (variant == AppTheme::Light ? "light: " : "dark: ") << it.fragment().text().toStdString()
                    << " " << ink.name().toStdString() << " on " << page.name().toStdString();
            }
        }
        // Without this count, a round in which links had lost their anchor format would pass with
        // nothing measured.
        EXPECT_EQ(links, logged);
    }
    app->applyTheme(AppTheme::Dark);
}
