// Draws the sandbox mappings view with an all-users mapping, local, share and bucket roots and a
// selected row, in the dark and the light theme: mappingsgallery <output folder>. Run it under a
// display (xvfb-run).
#include "core/serverconfig/sandboxmappingsmodel.h"
#include "ui/serverconfig/sandboxmappingsview.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QDir>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

using zx::velmorant::SandboxMapping;

namespace {

// Alternates event handling with pauses, about 200 ms in all (10 rounds of 20 ms), so that events
// queued by one round, such as a repaint after a layout, are handled in a later one.
void settle(QApplication& app)
{
    for (int i = 0; i < 10; ++i) {
        app.processEvents();
        QThread::msleep(20);
    }
}

// Each map key repeats the userName of its mapping. The all-users mapping has the empty key and
// leaves userName unset.
SandboxMappingsModel::Mappings sampleMappings()
{
    SandboxMappingsModel::Mappings mappings;
    SandboxMapping all;
    all.roots.emplace("", SandboxMapping::Path("/srv/shared"));
    mappings.emplace("", all);

    SandboxMapping ops;
    ops.userName = "ops";
    ops.roots.emplace("archive", SandboxMapping::Path("/mnt/archive/2026"));
    SandboxMapping::Path share("/data/in");
    // A share keeps the default kind; its shareName sets it apart from a local root.
    share.shareName = "\\\\filer\\data";
    share.userName = "CORP\\ops";
    ops.roots.emplace("incoming", share);
    SandboxMapping::Path bucket("/renders");
    bucket.kind = SandboxMapping::S3;
    bucket.s3.bucketName = "media-eu";
    ops.roots.emplace("media", bucket);
    mappings.emplace("ops", ops);

    SandboxMapping ann;
    ann.userName = "ann";
    ann.roots.emplace("home", SandboxMapping::Path("/home/ann"));
    mappings.emplace("ann", ann);
    return mappings;
}

// The theme is applied before the widgets are built. Returns false when the PNG can't be written.
bool shoot(zx::Application& app, AppTheme::Variant variant, const QString& path)
{
    app.applyTheme(variant);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    SandboxMappingsModel model;
    model.setMappings(sampleMappings());
    auto* view = new SandboxMappingsView;
    view->setMappingsModel(&model);
    view->expandAll();
    layout->addWidget(view);
    window.resize(640, 340);
    window.show();
    // Selects by position: second child of the third top-level row. Another user or root in the
    // sample can move the selection.
    view->setCurrentIndex(model.index(1, 0, model.index(2, 0)));
    settle(app);
    return window.grab().save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mappingsgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QDir().mkpath(folder);
    bool ok = shoot(app, AppTheme::Dark, folder + QStringLiteral("/mappings-dark.png"));
    // shoot stands left of && so that the light picture is drawn even after the dark one failed.
    ok = shoot(app, AppTheme::Light, folder + QStringLiteral("/mappings-light.png")) && ok;
    return ok ? 0 : 1;
}
