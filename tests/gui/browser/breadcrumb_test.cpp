/*
 * Drives a shown BreadCrumbWidget and checks what its bar displays and which signals come out. The
 * display tests set a path and read back the label's rich text; the others emit the label's
 * signals, send events to the editor or hand over drag data, then count navigate and pathsDropped.
 * The editor does not open at once after a click, so tests that type into it first wait for
 * isEditing(). One test swaps the application-wide palette and has to put it back for whatever
 * runs next.
 */
#include "core/browser/dragdrop/browserdragpayload.h"
#include "ui/browser/breadcrumb/breadcrumbbar.h"
#include "ui/browser/breadcrumb/breadcrumbedit.h"
#include "ui/browser/breadcrumb/breadcrumblabel.h"
#include "ui/browser/breadcrumb/breadcrumbwidget.h"
#include "widgets/src/contrast.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <memory>

namespace fs = boost::filesystem;

namespace {

// Reduces the label's rich text to links and names. Only the exact style and wrapper spelled here
// are removed, so any other markup stays in and fails the comparison.
QString body(const QString& labelText)
{
    QString text = labelText;
    // The colours are checked on their own below.
    text.remove(QRegularExpression(QStringLiteral(" style=\"color:#[0-9a-f]{6}(; white-space:pre)?\"")));
    // The styles have to be gone by now: the wrapper is matched literally, and a styled paragraph
    // tag would not match.
    text.remove(QStringLiteral("<html><body><p>"));
    text.remove(QStringLiteral("</p></body></html>"));
    return text;
}

class BreadCrumbTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so nothing is measured on a window that
    // never appeared.
    void SetUp() override
    {
        widget.resize(width, 32);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    // Processes events before returning, so that the next crumbs() reads the text fitted to the
    // new width.
    void resizeTo(int newWidth)
    {
        widget.resize(newWidth, 32);
        QApplication::processEvents();
    }
    QString crumbs() const { return body(widget.bar()->label()->text()); }
    QToolButton* button(const char* name) const { return widget.findChild<QToolButton*>(name); }

    int width = 600;
    BreadCrumbWidget widget;
};

// Three upper folders give three links, each ending in a slash; the root's link has no text, and
// the last element is plain. Nothing is cut off at 600 pixels, so neither scroll button has work
// to do.
TEST_F(BreadCrumbTest, WholePathWithLinksToTheUpperFolders)
{
    widget.setPath("/data/projects/a");
    EXPECT_EQ(crumbs(), QString("<a href=\"/\"></a>/<a href=\"/data/\">data</a>/<a href=\"/data/projects/\">projects</a>/a"));
    EXPECT_FALSE(button("scrollLeftButton")->isEnabled());
    EXPECT_FALSE(button("rightmostButton")->isEnabled());
}

TEST_F(BreadCrumbTest, NarrowBarScrollsLeftAndBack)
{
    widget.setPath("/data/projects/a-rather-long-folder-name/and-another-long-one/leaf");
    resizeTo(260);
    const QString fitted = crumbs();
    // The full path would begin with the root's link, so a leading slash shows that the front has
    // been cut.
    ASSERT_TRUE(fitted.startsWith("/")) << fitted.toStdString();
    EXPECT_TRUE(fitted.endsWith("/leaf"));
    // Looks for the link text with its brackets, because "/data/" still occurs inside the targets
    // of the links that remain.
    EXPECT_FALSE(fitted.contains(">data<"));
    ASSERT_TRUE(button("scrollLeftButton")->isEnabled());

    // One click to the left brings back exactly one folder, hence one more link.
    const int linksBefore = fitted.count("<a ");
    button("scrollLeftButton")->click();
    EXPECT_EQ(crumbs().count("<a "), linksBefore + 1);
    EXPECT_TRUE(button("rightmostButton")->isEnabled());

    button("rightmostButton")->click();
    EXPECT_EQ(crumbs(), fitted);
    EXPECT_FALSE(button("rightmostButton")->isEnabled());
}

// The "." element vanishes from both text and targets, and a drive path gets no root link in
// front. Quotes are escaped in the target as well as in the name, since a bare one would end the
// href early.
TEST_F(BreadCrumbTest, DotElementsEmptyPathAndEscapedNames)
{
    widget.setPath("C:/x/./y");
    EXPECT_EQ(crumbs(), QString("<a href=\"C:/\">C:</a>/<a href=\"C:/x/\">x</a>/y"));
    widget.setPath("");
    EXPECT_EQ(crumbs(), QString());
    widget.setPath("/a\"b/<i>&c");
    EXPECT_EQ(crumbs(), QString("<a href=\"/\"></a>/<a href=\"/a&quot;b/\">a&quot;b</a>/&lt;i&gt;&amp;c"));
}

// A name is shown as the server has it: blanks in a row, leading or trailing, all stay.
TEST_F(BreadCrumbTest, NamesKeepEveryBlank)
{
    widget.setPath("/data/two  blanks/ lead and trail ");
    // Rich text normally collapses runs of blanks, so the label's HTML is rendered and the result
    // compared, not the source.
    QTextDocument shown;
    shown.setHtml(widget.bar()->label()->text());
    EXPECT_EQ(shown.toPlainText(), QString("/data/two  blanks/ lead and trail "));
}

// A click on a link reaches the bar as clicked() followed by linkActivated(); the second has to
// call off the editor that the first one asked for.
TEST_F(BreadCrumbTest, LinkNavigatesWithoutOpeningTheEditor)
{
    widget.setPath("/data/projects/a");
    QSignalSpy navigate(&widget, &BreadCrumbWidget::navigate);
    BreadCrumbLabel* label = widget.bar()->label();
    emit label->clicked();
    emit label->linkActivated("/data/");
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).value<zx::velmorant::RemotePath>(), zx::velmorant::RemotePath("/data/"));
    // Without this wait the check would pass even if the editor were still about to open.
    QTest::qWait(200);
    EXPECT_FALSE(widget.bar()->isEditing());
}

TEST_F(BreadCrumbTest, EditModeConfirmsOnlyAChangedPath)
{
    widget.setPath("/data/in");
    QSignalSpy navigate(&widget, &BreadCrumbWidget::navigate);
    BreadCrumbBar* bar = widget.bar();
    emit bar->label()->clicked();
    ASSERT_TRUE(waitFor([&] { return bar->isEditing(); }, 10000));
    EXPECT_EQ(bar->edit()->text(), QString("/data/in"));

    // Confirming the unchanged path closes the editor but emits nothing.
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    EXPECT_FALSE(bar->isEditing());
    EXPECT_EQ(navigate.count(), 0);

    emit bar->label()->clicked();
    ASSERT_TRUE(waitFor([&] { return bar->isEditing(); }, 10000));
    bar->edit()->setText("/data/out");
    QTest::keyClick(bar->edit(), Qt::Key_Enter);
    // The spy was not cleared, so a count of one also covers the first round.
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).value<zx::velmorant::RemotePath>(), zx::velmorant::RemotePath("/data/out"));
}

// Sends the focus events directly, so the outcome depends on the reason they carry and not on the
// window system.
TEST_F(BreadCrumbTest, PopupKeepsTheEditorOtherFocusLossRestoresTheText)
{
    widget.setPath("/data/in");
    BreadCrumbBar* bar = widget.bar();
    emit bar->label()->clicked();
    ASSERT_TRUE(waitFor([&] { return bar->isEditing(); }, 10000));
    bar->edit()->setText("/typed");

    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(bar->edit(), &popup);
    EXPECT_TRUE(bar->isEditing());

    QFocusEvent away(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(bar->edit(), &away);
    EXPECT_FALSE(bar->isEditing());
    EXPECT_EQ(bar->edit()->text(), QString("/data/in"));
}

// Just the last element of a row's name is joined to the shown folder: "a/one" dropped on "/in"
// becomes "/in/one".
TEST_F(BreadCrumbTest, DroppedRowsGoIntoTheFolderShown)
{
    widget.setPath("/in");
    QSignalSpy dropped(&widget, &BreadCrumbWidget::pathsDropped);
    const QList<QStringList> rows = {
        {"/srv/a/one", "a/one", "4", "0", "1", "1", "1", "7"},
        {"/srv/a/two", "a/two", "2", "0", "0", "1", "1", "7"},
        {"/srv/three", "three", "4", "0", "3", "1", "1", "7"},
    };
    std::unique_ptr<QMimeData> mime(BrowserDragPayload::toMimeData(rows));
    widget.handleDrop(mime.get(), Qt::ShiftModifier, true);
    ASSERT_EQ(dropped.count(), 1);
    const auto items = dropped.at(0).at(0).value<QList<FilesData>>();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].logicalPath, fs::path("/in/one"));
    EXPECT_EQ(items[1].logicalPath, fs::path("/in/two"));
    EXPECT_EQ(items[2].logicalPath, fs::path("/in/three"));
    EXPECT_EQ(dropped.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);

    widget.handleDrop(mime.get(), Qt::NoModifier, false); // another program's drag
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp")});
    widget.handleDrop(&files, Qt::NoModifier, true);
    QMimeData junk;
    junk.setText("not a payload");
    widget.handleDrop(&junk, Qt::NoModifier, true);
    // Still the one signal from the first drop: the wrong origin, file URLs and plain text were
    // each refused.
    EXPECT_EQ(dropped.count(), 1);
}

// The crumbs read on the grey-blue strip, also after a theme switch: a white link of the dark
// theme left on the light strip is the fault this guards.
TEST_F(BreadCrumbTest, CrumbsReadOnTheStripAfterAPaletteChange)
{
    widget.setPath(zx::velmorant::RemotePath("/data/projects/a"));
    // The palette belongs to the whole application. The checks below are non-fatal, so the restore
    // at the end is reached even when a colour fails.
    const QPalette before = QGuiApplication::palette();
    QPalette light = before;
    light.setColor(QPalette::Shadow, QColor("#a3b4bf"));
    // By the WCAG formula white on this strip gives about 2.1 and the text colour below about 4.0,
    // so the widget has to adjust both to reach 4.5.
    light.setColor(QPalette::Link, Qt::white);
    light.setColor(QPalette::WindowText, QColor("#3e4f5c"));
    QGuiApplication::setPalette(light);
    QApplication::processEvents();
    const QString text = widget.bar()->label()->text();
    QRegularExpressionMatchIterator colours =
        QRegularExpression(QStringLiteral("color:(#[0-9a-f]{6})")).globalMatch(text);
    // Counts the colours found, as a loop without matches would otherwise pass.
    int checked = 0;
    while (colours.hasNext()) {
        const QColor colour(colours.next().captured(1));
        EXPECT_GE(contrast::ratio(colour, QColor("#a3b4bf")), 4.5) << colour.name().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 3) << text.toStdString(); // the text, the links to / and /data/ and /data/projects/
    QGuiApplication::setPalette(before);
}

} // namespace
