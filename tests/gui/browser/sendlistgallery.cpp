// Draws the breadcrumb bar (whole path, names with blanks, narrow with the scroll buttons,
// scrolled left, in edit mode) and the send files view with a few items and their totals, in
// the dark and the light theme, and saves one PNG of each: sendlistgallery <output folder>. Run
// it under a display (xvfb-run).
#include "core/browser/sendlist/filesmodel.h"
#include "core/browser/sendlist/filesproxymodel.h"
#include "ui/browser/breadcrumb/breadcrumbbar.h"
#include "ui/browser/breadcrumb/breadcrumblabel.h"
#include "ui/browser/breadcrumb/breadcrumbwidget.h"
#include "ui/browser/sendlist/filessizelabel.h"
#include "ui/browser/sendlist/filestreeview.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QDir>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr char kLongPath[] = "/data/projects/velmorant-archive/2026/quarterly-reports/final";

// Runs no event loop but ten rounds of event handling with 20 ms pauses, at least 200 ms in all,
// so that layouts, repaints and short timers get their turn before the next step.
void settle(QApplication& app)
{
    for (int i = 0; i < 10; ++i) {
        app.processEvents();
        QThread::msleep(20);
    }
}

// The layout is already installed on the window, so the window becomes the owner of the label and
// the bar; the returned pointer stays valid as long as the window does.
BreadCrumbWidget* addBar(QVBoxLayout* layout, const QString& caption, const char* path, int width)
{
    layout->addWidget(new QLabel(caption));
    auto* bar = new BreadCrumbWidget;
    // A fixed width keeps the layout from stretching the bar, which is what makes the 380 pixel
    // bars too narrow for kLongPath.
    bar->setFixedWidth(width);
    bar->setPath(zx::velmorant::RemotePath(path));
    bar->setNavigationEnabled(true, false);
    layout->addWidget(bar);
    return bar;
}

// The logical path is what the caller passes and the real path gets /srv in front:
// /data/projects/readme.md becomes /srv/data/projects/readme.md. A folder starts with its size
// unavailable, so the 0 passed for it is no known size.
FilesData entry(const std::string& path, uint16_t type, uint64_t size, int64_t mtime)
{
    FilesData d;
    d.path = "/srv" + path;
    d.logicalPath = path;
    d.type = type;
    d.size = size;
    d.sizeStatus = (type & FilesData::FileType) ? FilesData::Known : FilesData::Unavailable;
    d.mtime = mtime;
    d.mtimeStatus = FilesData::Known;
    return d;
}

void fillModel(FilesModel& model)
{
    // Persistent indexes stay right when later addItem calls insert or move rows; plain ones could
    // point to the wrong row by the time the sizes are set.
    QList<QPersistentModelIndex> folders;
    QObject::connect(&model, &FilesModel::directoryAdded, &model,
                     [&folders](const boost::filesystem::path&, const QPersistentModelIndex& index) { folders << index; });
    model.addItem(entry("/data/projects/alpha", FilesData::DirectoryType, 0, 1765000000));
    model.addItem(entry("/data/projects/alpha/notes.txt", FilesData::FileType, 2300, 1765100000));
    model.addItem(entry("/data/projects/readme.md", FilesData::FileType, 14336, 1765200000));
    model.addItem(entry("/data/projects/beta", FilesData::DirectoryType, 0, 1765300000));
    model.addItem(entry("/data/projects/video.mp4", FilesData::FileType, 734003200, 1765400000));
    // Relies on directoryAdded having been delivered directly during addItem, in the order of
    // adding: index 0 is alpha and index 1 is beta.
    model.setDirectorySize(folders.at(0), 1288490188);
    model.setDirectorySize(folders.at(1), 52428800);
}

// Builds a fresh window for the given theme, brings it into the wanted state and saves it. The
// result is false when the image cannot be written.
bool shoot(zx::Application& app, AppTheme::Variant variant, const QString& path)
{
    app.applyTheme(variant);
    QWidget window;
    window.setWindowTitle(QStringLiteral("send list gallery"));
    auto* layout = new QVBoxLayout(&window);

    addBar(layout, QStringLiteral("Breadcrumb bar, whole path:"), "/data/projects/a <&> b/reports", 620);
    addBar(layout, QStringLiteral("Names with blanks in a row and at the ends:"), "/data/two  blanks/ edges /x", 620);
    addBar(layout, QStringLiteral("Narrow bar, fitted to the end:"), kLongPath, 380);
    BreadCrumbWidget* scrolled = addBar(layout, QStringLiteral("Narrow bar, scrolled left twice:"), kLongPath, 380);
    BreadCrumbWidget* editing = addBar(layout, QStringLiteral("Edit mode:"), "/data/projects/alpha", 620);

    layout->addWidget(new QLabel(QStringLiteral("Send files view:")));
    FilesModel model;
    auto* view = new FilesTreeView;
    view->proxyModel()->setSourceModel(&model);
    view->setMinimumSize(258, 258);
    auto* sizeLabel = new FilesSizeLabel;
    // Connected before fillModel, so that the label hears the changes made while the items are
    // added.
    QObject::connect(&model, &FilesModel::countChanged, sizeLabel, &FilesSizeLabel::setCount);
    QObject::connect(&model, &FilesModel::sizeChanged, sizeLabel, &FilesSizeLabel::setSize);
    fillModel(model);
    layout->addWidget(view, 1);
    layout->addWidget(sizeLabel);

    layout->addWidget(new QLabel(QStringLiteral("Empty view taking drops:")));
    FilesModel emptyModel;
    auto* empty = new FilesTreeView;
    empty->proxyModel()->setSourceModel(&emptyModel);
    empty->setAcceptDrops(true);
    empty->setFixedHeight(120);
    layout->addWidget(empty);

    window.resize(820, 900);
    window.show();
    // The bars need their final geometry before the scroll buttons are used, since scrolling
    // starts from the fitted position.
    settle(app);
    for (int i = 0; i < 2; ++i)
        scrolled->findChild<QToolButton*>(QStringLiteral("scrollLeftButton"))->click();
    window.activateWindow();
    // Emitting the label's signal stands in for a mouse click and switches this bar to edit mode.
    // The settle after it lets the editor and the scrolled bar be drawn before the grab.
    emit editing->bar()->label()->clicked();
    settle(app);
    return window.grab().save(path);
}

} // namespace

// Exits with 2 for a missing argument, 1 when an image could not be saved and 0 when both were.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sendlistgallery <output folder>\n");
        return 2;
    }
    // Read before the application object gets argc and argv, because Qt takes the options it knows
    // out of them.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QDir().mkpath(folder);
    bool ok = shoot(app, AppTheme::Dark, folder + QStringLiteral("/sendlist-dark.png"));
    // The call stands before the && so that the light image is still made when the dark one
    // failed.
    ok = shoot(app, AppTheme::Light, folder + QStringLiteral("/sendlist-light.png")) && ok;
    return ok ? 0 : 1;
}
