/*
 * Sends drag events straight to the viewport of a shown file browser and checks what is accepted
 * and which drop is reported. The fixture needs no server: it inserts two rows by hand and marks
 * both model and view as connected. Events are aimed at the centre of a row as the view has laid
 * it out, so the window must be exposed before a test starts.
 */
#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "ui/browser/tree/filebrowsertreeview.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <memory>

using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;
namespace fs = boost::filesystem;

namespace {

// Access 7 grants everything; an entry with access 0 would be left out of the rows by default.
FileEntry entry(const std::string& path, uint16_t type)
{
    FileEntry e;
    e.path = RemotePath(path);
    e.type = type;
    e.access = 7;
    return e;
}

// The view's drag events reach the drop handling with rows of the source model.
class BrowserViewDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both paths are direct children of "/", where a fresh model sits; the model refuses rows
        // from elsewhere.
        model.insertEntries(QModelIndex(), {entry("/dst", FileEntry::Folder), entry("/a.txt", FileEntry::File)});
        model.setConnectionState(FileBrowserModel::Connected);
        view.setFileBrowserModel(&model);
        view.setConnectionState(FileBrowserModel::Connected);
        view.resize(500, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Goes through the view's own model, because visualRect needs an index of that model. An
    // unknown name gives the point (0, 0).
    QPoint rowCentre(const QString& name) const
    {
        for (int r = 0; r < view.model()->rowCount(); ++r) {
            const QModelIndex index = view.model()->index(r, 0);
            if (index.data().toString() == name)
                return view.visualRect(index).center();
        }
        return {};
    }

    // Declared before the view, so it is destroyed after it.
    FileBrowserModel model;
    FileBrowserTreeView view;
};

TEST_F(BrowserViewDropTest, LocalFilesDroppedOnAFolderRowGoIntoIt)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "up.bin";
    std::ofstream(file) << "x";
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    view.setAcceptsUrlDrops(true);
    QSignalSpy dropped(&view, &FileBrowserTreeView::pathsDropped);

    const QPoint at = rowCentre("dst");
    // Enter, move and drop follow in the order of a real drag, and each of the first two must be
    // accepted before the next is sent.
    QDragEnterEvent enter(at, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &urls, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    ASSERT_EQ(dropped.count(), 1);
    // The target path joins the folder under the pointer and the local file's name: "/dst" and
    // "up.bin" give "/dst/up.bin".
    EXPECT_EQ(dropped.at(0).at(0).value<QList<FilesData>>()[0].logicalPath, fs::path("/dst/up.bin"));
}

TEST_F(BrowserViewDropTest, RowsFromAnotherProgramAreNotOffered)
{
    // The payload is built directly and not by dragging rows of this view, so it looks like one
    // from elsewhere. The caller owns the returned object.
    std::unique_ptr<QMimeData> payload(BrowserDragPayload::toMimeData({{"/x", "x", "4", "0", "1", "1", "1", "7"}}));
    QDragEnterEvent enter(rowCentre("dst"), Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

} // namespace
