// The links page of the running client with links on two remote stand-ins (download links and
// shared folders, one folder expiring soon and one expired), and its update dialog, in the dark and the
// light theme:
//   linkspagegallery <output folder>
// Run it under a display (xvfb-run) from the build folder with VELMORANT_BIN_DIR=bin.
#include "app/application.h"
#include "core/links/linksfilter.h"
#include "inprocessclient.h"
#include "linksservers.h"
#include "ui/links/linkstreeview.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/links/updatelinkdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui_sharedlinkswidget.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

// Pending events are handled first, so the picture shows the widget's current state. The outcome
// is printed for each picture and returned for the exit code.
bool save(QWidget* widget, const QString& path)
{
    QCoreApplication::processEvents();
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

void expandAll(SharedLinksWidget& page)
{
    for (LinkType type : {LinkType::DownloadLink, LinkType::SharedFolder})
        page.view(type)->expandAll();
}

// Both conditions are needed: the groups may be there while a listing is still running, and a
// finished listing may not have brought all of them. The callers expect 2, one group for each
// Location.
bool listed(SharedLinksWidget& page, LinkType type, int groups)
{
    return !page.isListing(type) && page.filter(type)->rowCount() == groups;
}

bool shoot(e2e::InProcessClient& client, SharedLinksWidget& page, AppTheme::Variant variant, const QString& folder)
{
    // The theme is applied before anything is grabbed, so the window and the dialog come out in
    // the same one.
    client.app().applyTheme(variant);
    const QString name = variant == AppTheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
    bool ok = true;
    // Entry 1 of the box shows the shared folders and entry 0 the download links, as the waits
    // after each switch show.
    page.ui->typeComboBox->setCurrentIndex(1);
    waitFor([&] { return listed(page, LinkType::SharedFolder, 2); });
    expandAll(page);
    QTest::qWait(300);
    // The save stands to the left of &&, so it runs even if an earlier picture failed, and one
    // failure still makes the result false.
    ok = save(&client.window(), folder + "/links-folders-" + name + ".png") && ok;
    page.ui->typeComboBox->setCurrentIndex(0);
    waitFor([&] { return listed(page, LinkType::DownloadLink, 2); });
    expandAll(page);
    QTest::qWait(300);
    ok = save(&client.window(), folder + "/links-downloads-" + name + ".png") && ok;

    // The times are in microseconds: milliseconds times 1000. A day is 86400 seconds, or
    // 86400000000 microseconds, so the dialog gets one time five days ahead and one a day back.
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
    UpdateLinkDialog dialog(&client.window(), QStringLiteral("Quarterly report for the board"),
                            now + 5 * 86400000000ull, now - 86400000000ull);
    dialog.show();
    QTest::qWait(300);
    ok = save(&dialog, folder + "/update-link-" + name + ".png") && ok;
    dialog.hide();
    return ok;
}

} // namespace

// Exits with 2 on wrong usage, with 1 if a server, the client or a picture fails, and with 0
// otherwise. The servers and their links are made before the client, so its first listing already
// finds them.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: linkspagegallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    e2e::LinksServer studio;
    e2e::LinksServer archive;
    std::string error;
    if (!studio.start(&error) || !archive.start(&error)) {
        std::fprintf(stderr, "stand-in: %s\n", error.c_str());
        return 1;
    }
    studio.shareFolder("Client uploads", 0x40000003f81fffffull);
    const std::string soon = studio.shareFolder("Review drop box", 0x20000006);
    // 3 * 86400 is 259200 seconds, so this folder runs out in three days. If the limit can't be
    // set, that is reported and the run goes on.
    if (!studio.setTimeLimit(soon, true, 3 * 86400))
        std::fprintf(stderr, "could not shorten a shared folder\n");
    archive.shareFolder("Scans", 0x1e0019);
    const std::string expired = archive.shareFolder("Last year's uploads", 0x40000000000000ffull);
    // One second is enough here, because the sleep of 1500 milliseconds below outlasts it and the
    // link has expired when the client lists it.
    if (!archive.setTimeLimit(expired, true, 1))
        std::fprintf(stderr, "could not shorten a shared folder\n");
    studio.shareFile("Quarterly report for the board");
    studio.shareFile("Old draft");
    archive.shareFile("Photos of the site visit");
    QThread::msleep(1500);

    e2e::InProcessClient client;
    if (!client.ready()) {
        std::fprintf(stderr, "client: %s\n", client.error().c_str());
        return 1;
    }
    QDir().mkpath(folder);
    client.addRemote(QStringLiteral("Studio server"), studio.server(), e2e::LinksServer::user());
    client.addRemote(QStringLiteral("Archive"), archive.server(), e2e::LinksServer::user());
    client.window().resize(1500, 800);
    client.window().navBar()->showSharedLinksPanel();
    SharedLinksWidget& page = *client.window().navBar()->sharedLinksWidget();
    // The light set is skipped if a picture of the dark set failed.
    const bool ok = shoot(client, page, AppTheme::Dark, folder) && shoot(client, page, AppTheme::Light, folder);
    return ok ? 0 : 1;
}
