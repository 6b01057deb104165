#include "mainwindow/logwidget.h"

#include "core/statushub.h"
#include "mainwindow/plaintextedit.h"
#include "mainwindowtestapp.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QUuid>

namespace {

// The viewport point in the middle of the first occurrence of text.
QPoint pointOf(PlainTextEdit* view, const QString& text)
{
    const QTextCursor found = view->document()->find(text);
    QTextCursor middle(view->document());
    middle.setPosition(found.selectionStart() + 1);
    return view->cursorRect(middle).center();
}

QColor blockColour(const QTextBlock& block)
{
    return block.begin().fragment().charFormat().foreground().color();
}

} // namespace

TEST(LogWidget, LinesAreEscapedSimplifiedAndColouredByKind)
{
    LogWidget log;
    StatusHub* hub = StatusHub::instance();
    emit hub->statusMessage(StatusMessage(QString()));
    emit hub->statusError(StatusMessage(QString()));
    EXPECT_TRUE(log.textView()->toPlainText().isEmpty());

    StatusMessage spaced;
    spaced.text = QStringLiteral("a  <b>x</b>   &amp;\n next");
    emit hub->statusMessage(spaced);
    emit hub->statusNotification(StatusMessage(QStringLiteral("note")));
    emit hub->statusWarning(StatusMessage(QStringLiteral("careful")));
    emit hub->statusError(StatusMessage(QStringLiteral("broken")));

    QTextDocument* doc = log.textView()->document();
    ASSERT_EQ(doc->blockCount(), 4);
    EXPECT_TRUE(doc->findBlockByNumber(0).text().endsWith(QStringLiteral(" a <b>x</b> &amp; next")))
        << doc->findBlockByNumber(0).text().toStdString();
    EXPECT_TRUE(doc->findBlockByNumber(1).text().endsWith(QStringLiteral(" note")));
    const QColor defaultColour = blockColour(doc->findBlockByNumber(0));
    EXPECT_EQ(blockColour(doc->findBlockByNumber(1)), defaultColour);
    EXPECT_EQ(blockColour(doc->findBlockByNumber(2)), AppTheme::color("accent_3"));
    EXPECT_EQ(blockColour(doc->findBlockByNumber(3)), AppTheme::color("accent_4"));
}

TEST(LogWidget, KeepsTheNewestLinesUpToTheCap)
{
    LogWidget log;
    const int total = LogWidget::kMaximumLines + 5;
    for (int i = 0; i < total; ++i)
        log.logMessage(StatusMessage(QStringLiteral("line %1").arg(i)));
    QTextDocument* doc = log.textView()->document();
    EXPECT_EQ(doc->blockCount(), LogWidget::kMaximumLines);
    EXPECT_TRUE(doc->firstBlock().text().endsWith(QStringLiteral(" line 5")));
    EXPECT_TRUE(doc->lastBlock().text().endsWith(QStringLiteral(" line %1").arg(total - 1)));
}

class LogLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLog.resize(700, 300);
        mLog.show();
        mTarget = QStringLiteral("editLocation:%1").arg(QUuid::createUuid().toString());
        mLog.logMessage(StatusMessage(QStringLiteral("Location changed"), QStringLiteral("Edit"), mTarget));
        mLog.logMessage(StatusMessage(QStringLiteral("second line, long enough to release elsewhere")));
        mView = mLog.textView();
        mLink = pointOf(mView, QStringLiteral("Edit"));
        ASSERT_EQ(mView->anchorAt(mLink), mTarget);
    }

    LogWidget mLog;
    PlainTextEdit* mView = nullptr;
    QString mTarget;
    QPoint mLink;
};

TEST_F(LogLinkTest, ShowsTheLinkInParenthesesAfterTheText)
{
    EXPECT_TRUE(mView->document()->firstBlock().text().endsWith(QStringLiteral(" Location changed (Edit)")));
}

TEST_F(LogLinkTest, FiresOnlyOnLeftPressAndReleaseOnTheSameLink)
{
    QSignalSpy spy(&mLog, &LogWidget::linkActivated);
    QWidget* viewport = mView->viewport();
    const QPoint elsewhere = pointOf(mView, QStringLiteral("elsewhere"));

    QTest::mouseClick(viewport, Qt::RightButton, {}, mLink);
    QTest::mousePress(viewport, Qt::LeftButton, {}, mLink);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, elsewhere);
    EXPECT_EQ(spy.count(), 0);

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
        log.textView()->clear();
        log.logMessage(StatusMessage(QStringLiteral("text"), QStringLiteral("Go"), target));
        const QPoint link = pointOf(log.textView(), QStringLiteral("Go"));
        ASSERT_EQ(log.textView()->anchorAt(link), target);
        QTest::mouseClick(log.textView()->viewport(), Qt::LeftButton, {}, link);
    }
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("monitorTransfer:7"));
}

TEST(LogWidget, NewLinesTakeTheColourOfTheCurrentVariant)
{
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    LogWidget log;
    log.logWarning(StatusMessage(QStringLiteral("dark")));
    const QColor darkColour = AppTheme::color("accent_3");
    app->applyTheme(AppTheme::Light);
    log.logWarning(StatusMessage(QStringLiteral("light")));
    const QColor lightColour = AppTheme::color("accent_3");
    app->applyTheme(AppTheme::Dark);
    ASSERT_NE(darkColour, lightColour);
    EXPECT_EQ(blockColour(log.textView()->document()->findBlockByNumber(0)), darkColour);
    EXPECT_EQ(blockColour(log.textView()->document()->findBlockByNumber(1)), lightColour);
}
