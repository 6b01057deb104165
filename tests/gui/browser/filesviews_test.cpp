/*
 * Feeds the send list's widgets with hand-made drops, key presses and sizes, and checks the texts
 * shown, the rows kept and the signals sent. Browser rows travel as lists of texts packed into
 * mime data, which handleDrop unpacks and places under the folder set on the widget. The tree view
 * adds such items to its source model through a proxy, while the padding label passes them on in a
 * signal. Tests call handleDrop directly, so the flag that tells the program's own drags from
 * foreign ones is simply an argument.
 */
#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/browser/sendlist/filesmodel.h"
#include "core/browser/sendlist/filesproxymodel.h"
#include "ui/browser/sendlist/filessizelabel.h"
#include "ui/browser/sendlist/filestreeview.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

namespace fs = boost::filesystem;

namespace {

// Builds a full row of eight texts. Callers cut it with mid(0, 6) to get a six-text row, which the
// tree view accepts and the padding label skips.
QStringList payloadRow(const QString& full, const QString& relative, int type = 4)
{
    return {full, relative, QString::number(type), "0", "10", "1700000000", "1700000000000001", "7"};
}

std::unique_ptr<QMimeData> payload(const QList<QStringList>& rows)
{
    // toMimeData returns a raw pointer; the unique_ptr takes it over and frees it at the end of
    // the test.
    return std::unique_ptr<QMimeData>(BrowserDragPayload::toMimeData(rows));
}

TEST(FilesSizeLabel, CountAndSizeTexts)
{
    struct Case {
        qulonglong count;
        qulonglong size;
        const char* text;
    };
    // A count of 0 wins over any size, so 500 bytes in no files still read as no files. A size of
    // 0 drops the part after the @. Units step by 1024: 1536 / 1024 gives 1.50 K.
    const Case cases[] = {
        {0, 0, "(No Files)"},
        {0, 500, "(No Files)"},
        {1, 0, "(<b>1</b> item)"},
        {1, 1536, "(<b>1</b> item @ <b>1.50 K</b>)"},
        {2, 0, "(<b>2</b> items)"},
        {12, 3 * 1024 * 1024, "(<b>12</b> items @ <b>3.00 M</b>)"},
    };
    FilesSizeLabel label;
    EXPECT_EQ(label.text(), QString("(No Files)"));
    for (const Case& c : cases) {
        // One label serves all the cases, so its text must be rebuilt from the new values each
        // time. It is read only after both are set, as the state in between mixes two cases.
        label.setSize(c.size);
        label.setCount(c.count);
        EXPECT_EQ(label.text(), QString(c.text)) << c.count << " " << c.size;
    }
}

class FilesTreeViewTest : public ::testing::Test {
protected:
    // The view sorts through its own proxy, so the model is set on the proxy and not on the view.
    // View rows and model rows can therefore differ.
    void SetUp() override { view.proxyModel()->setSourceModel(&model); }
    // Reads through the view's model, which gives the paths in sorted order and not in the order
    // they were added.
    QStringList shownPaths() const
    {
        QStringList paths;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            paths << view.model()->index(row, 0).data().toString();
        return paths;
    }
    // Declared before the view, so it is destroyed after the view and the proxy that refer to it.
    FilesModel model;
    FilesTreeView view;
};

TEST_F(FilesTreeViewTest, DeletingSelectedRowsOfASortedViewRemovesExactlyThem)
{
    for (const char* p : {"/c", "/a", "/d", "/b"}) {
        FilesData d;
        d.logicalPath = p;
        d.type = FilesData::FileType;
        model.addItem(d);
    }
    view.sortByColumn(0, Qt::DescendingOrder);
    ASSERT_EQ(shownPaths(), (QStringList{"/d", "/c", "/b", "/a"}));
    // View rows 1 and 3 are /c and /a, which sit in source rows 0 and 1. Using the view's numbers
    // on the source would delete /a and /b instead, and removing source row 0 first would shift /a
    // up.
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(view.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Keyboard focus needs an active window, so the view is shown, activated and waited for before
    // the key is sent.
    view.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(shownPaths(), (QStringList{"/d", "/b"}));
    // The source held /c, /a, /d, /b; without the first two, /d moves up to row 0.
    EXPECT_EQ(model.itemAt(0).logicalPath, fs::path("/d"));
}

TEST_F(FilesTreeViewTest, TakesBrowserRowsOfSixTextsFromOwnDragsOnly)
{
    view.setFolder("/in");
    QList<QStringList> rows = {payloadRow("/srv/a.txt", "a.txt").mid(0, 6), payloadRow("/srv/b", "b", 2)};
    auto mime = payload(rows);
    // The same data is refused with the flag false and taken with it true, so the flag alone
    // decides.
    view.handleDrop(mime.get(), false);
    EXPECT_EQ(model.rowCount(), 0);
    view.handleDrop(mime.get(), true);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.itemAt(0).logicalPath, fs::path("/in/a.txt"));
    // The row cut to six texts is still accepted; only its mtimeusStatus shows that something was
    // not delivered.
    EXPECT_EQ(model.itemAt(0).mtimeusStatus, int(FilesData::Unavailable));

    // Text from another program is never read as rows.
    QMimeData text;
    text.setText(BrowserDragPayload::encode(rows));
    view.handleDrop(&text, true);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(FilesTreeViewTest, UrlDropsNeedAcceptUrlsAndReportFileErrors)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is dropped.
    std::ofstream(root / "f.bin") << "abc";
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(QString::fromStdString((root / "f.bin").string()))});
    view.handleDrop(&urls, false);
    EXPECT_EQ(model.rowCount(), 0);

    view.setAcceptUrls(true);
    view.handleDrop(&urls, false);
    EXPECT_EQ(model.rowCount(), 1);

    QSignalSpy messages(&view, &FilesTreeView::statusMessage);
    // setUrls replaces the earlier list, so this drop holds only the missing path. It must add no
    // row and send one message.
    urls.setUrls({QUrl::fromLocalFile(QString::fromStdString((root / "missing").string()))});
    view.handleDrop(&urls, false);
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(0).value<StatusMessage>().text.startsWith("Error processing dropped paths: "));
}

TEST_F(FilesTreeViewTest, HeaderIsSetUpForThreeColumns)
{
    EXPECT_EQ(view.header()->sectionSize(0), 480);
    EXPECT_EQ(view.header()->sortIndicatorSection(), 0);
    EXPECT_TRUE(view.property("dropTarget").toBool());
}

TEST(FileTreePaddingLabel, RowsKeepTheModifiersAndUrlsDropThem)
{
    FileTreePaddingLabel label;
    label.setPath("/in");
    QSignalSpy dropped(&label, &FileTreePaddingLabel::pathsDropped);

    auto mime = payload({payloadRow("/srv/x", "x"), payloadRow("/srv/six", "six").mid(0, 6)});
    // Shift is passed on for browser rows, whereas the URL drop at the end is made with Control
    // and reports no modifier.
    label.handleDrop(mime.get(), Qt::ShiftModifier, true);
    ASSERT_EQ(dropped.count(), 1);
    const auto items = dropped.at(0).at(0).value<QList<FilesData>>();
    ASSERT_EQ(items.size(), 1); // six texts are not enough here
    EXPECT_EQ(items[0].logicalPath, fs::path("/in/x"));
    EXPECT_EQ(dropped.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);

    label.handleDrop(mime.get(), Qt::NoModifier, false); // from another program
    EXPECT_EQ(dropped.count(), 1);

    QTemporaryDir dir;
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(dir.path())});
    label.handleDrop(&urls, Qt::ControlModifier, false);
    EXPECT_EQ(dropped.count(), 1); // URLs off by default
    label.setAcceptUrls(true);
    label.handleDrop(&urls, Qt::ControlModifier, false);
    ASSERT_EQ(dropped.count(), 2);
    EXPECT_EQ(dropped.at(1).at(1).value<Qt::KeyboardModifiers>(), Qt::NoModifier);
}

} // namespace
