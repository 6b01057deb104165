// The file browser on a stand-in's folder (a few folders and files, one folder open, one row
// selected, a drop mark on another folder) beside its empty states (also a connection the server
// ended, with its reason), in the dark and the light
// theme: browsergallery <output folder>. Run it under a display (xvfb-run), from the build folder
// with VELMORANT_BIN_DIR=bin.
#include "browsertestsupport.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/browser/tree/filebrowserproxymodel.h"
#include "ui/browser/tree/filebrowseritemdelegate.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstdio>

using zx::velmorant::RemotePath;

namespace {

// Searches by shown text in the view's proxy, so the index it returns fits the view and its
// selection model, which would not accept one from the source model. The first match wins, and a
// name without a row gives an invalid index.
QModelIndex rowNamed(FileBrowserTreeView& view, const QString& name, const QModelIndex& parent = QModelIndex())
{
    QAbstractItemModel* proxy = view.proxyModel();
    for (int row = 0; row < proxy->rowCount(parent); ++row)
        if (proxy->index(row, 0, parent).data().toString() == name)
            return proxy->index(row, 0, parent);
    return {};
}

// The new box becomes the parent of both label and content, so deleting the window deletes them
// too. Stretch 1 gives the content the spare height, and the caption keeps its own.
QWidget* captioned(QWidget* parent, const QString& caption, QWidget* content)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new QLabel(caption, box));
    content->setParent(box);
    layout->addWidget(content, 1);
    return box;
}

// The result tells only whether the picture was written; what it shows is not checked.
bool shoot(zx::Application& app, AppTheme::Variant variant, browser_test::BrowserServer& fixture, const QString& path)
{
    app.applyTheme(variant);
    // The models outlive the window whose views show them.
    FileBrowserModel model;
    // One model for each empty view, so that a signal emitted on one changes no other view.
    FileBrowserModel idle[5];
    QWidget window;
    auto* grid = new QGridLayout(&window);

    model.setApi(fixture.login(), QUuid::createUuid());
    auto* browser = new FileBrowserTreeView;
    browser->setFileBrowserModel(&model);
    browser->setConnectionState(2);
    // The rows looked up below exist only after this listing, so it has to come before them.
    model.navigateTo(RemotePath("/data/in"));
    browser->expand(rowNamed(*browser, "sub"));
    browser->selectionModel()->setCurrentIndex(rowNamed(*browser, "a.txt"),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // No drag takes place here: the mark is set straight on the delegate. The cast is unchecked
    // and relies on the view having installed this delegate type.
    static_cast<FileBrowserItemDelegate*>(browser->itemDelegate())
        ->setDropTarget(browser->proxyModel(), rowNamed(*browser, "docs"), QModelIndex());
    // Row 0 is one row high and spans both columns; the empty views fill the rows under it.
    grid->addWidget(captioned(&window, QStringLiteral("/data/in: 'sub' open, 'a.txt' selected, drop mark on 'docs'"),
                              browser),
                    0, 0, 1, 2);

    const struct {
        int state;
        bool loading;
        size_t total;
        const char* caption;
    } empties[] = {
        {0, false, 0, "disconnected"},
        {1, false, 0, "connecting"},
        {2, false, 0, "empty folder"},
        {2, true, 1000, "loading with a count"},
        {0, false, 0, "disconnected by the server: a shared folder's link was deleted"},
    };
    for (int i = 0; i < 5; ++i) {
        auto* view = new FileBrowserTreeView;
        view->setFileBrowserModel(&idle[i]);
        view->setConnectionState(empties[i].state);
        // No listing runs on this model, so the signal is emitted by hand as 250 of 1000 entries.
        // The view has to be attached already to receive it.
        if (empties[i].loading)
            emit idle[i].filesListLoad(true, 250, empties[i].total);
        // The last case has the same state as the first; the reason in this signal is what sets it
        // apart.
        if (i == 4)
            emit idle[i].apiDisconnected(QUuid(), QStringLiteral("Token not found: the link has expired or was deleted."));
        // Two views to a row: i = 0 and 1 go to row 1, 2 and 3 to row 2, and 4 to row 3, column 0.
        grid->addWidget(captioned(&window, QString::fromLatin1(empties[i].caption), view), 1 + i / 2, i % 2);
    }
    window.resize(900, 980);
    window.show();
    // At least 400 ms of event handling lets layout, queued signals and painting settle before the
    // window is grabbed.
    for (int i = 0; i < 20; ++i) {
        app.processEvents();
        QThread::msleep(20);
    }
    return window.grab().save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: browsergallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    browser_test::BrowserServer fixture;
    if (!fixture.started()) {
        std::fprintf(stderr, "%s\n", fixture.error().c_str());
        return 1;
    }
    ::mkdir(fixture.local("in/docs").c_str(), 0700);
    // The folder in/sub comes from the fixture's constructor, since opening a file for writing
    // creates no folder.
    browser_test::writeFile(fixture.local("in/sub/notes.md"), "notes");
    browser_test::writeFile(fixture.local("in/report.pdf"), std::string(300000, 'x'));
    QDir().mkpath(folder);
    bool ok = shoot(app, AppTheme::Dark, fixture, folder + QStringLiteral("/browser-dark.png"));
    // The call stands left of && so that the light picture is still made when the dark one failed.
    ok = shoot(app, AppTheme::Light, fixture, folder + QStringLiteral("/browser-light.png")) && ok;
    return ok ? 0 : 1;
}
