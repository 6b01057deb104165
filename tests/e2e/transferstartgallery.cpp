// A drop of two files and a folder from the Local Location (left) onto a folder of a remote
// stand-in (right) in the running client: the transfer preview, then the page once the transfer
// started, in the dark and the light theme:
//   transferstartgallery <output folder>
// Run it under a display (xvfb-run) from the build folder with VELMORANT_BIN_DIR=bin.
#include "app/application.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "inprocessclient.h"
#include "support/modalscript.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sendreceive/sendreceivewidget.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <fstream>

namespace fs = boost::filesystem;

namespace {

// Pending events run before the grab so that queued layout and paint work is in the picture. The
// outcome is printed either way, and false comes back when the image could not be written.
bool save(QWidget* widget, const QString& path)
{
    QCoreApplication::processEvents();
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The destination is the full path of the item itself, name included, not the folder it is dropped
// on.
FilesData dropped(const std::string& source, const std::string& destination, uint16_t type)
{
    FilesData item;
    item.path = source;
    item.logicalPath = destination;
    item.type = type;
    // Only a file gets its size here, and it must exist by now because file_size throws on a
    // missing path. A folder goes out without one.
    if (type == FilesData::FileType) {
        item.size = fs::file_size(source);
        item.sizeStatus = FilesData::Known;
    }
    return item;
}

// The theme is applied before the drop, so the preview and the page are both drawn in it. False
// means that no transfer started or that one of the two pictures was not written.
bool dropAndShoot(e2e::InProcessClient& client, AppTheme::Variant variant, const QList<FilesData>& items,
                  const QString& folder)
{
    client.app().applyTheme(variant);
    const QString name = variant == AppTheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
    SendReceiveWidget& page = client.page();
    // A spy records only what is emitted after its construction, so it has to stand before the
    // drop.
    QSignalSpy messages(&page, &SendReceiveWidget::statusMessage);
    bool ok = true;
    // The step is in place before the drop is emitted because the drop is what brings up the
    // dialog it handles.
    ModalScript script({[&](QWidget* dialog) {
        QTest::qWait(1500); // the folder's size comes from the sending server
        ok = save(dialog, folder + "/transferstart-dialog-" + name + ".png");
        dialog->findChild<QPushButton*>(QStringLiteral("startTransferButton"))->click();
    }});
    emit page.rightPanel()->dropZone()->pathsDropped(items, Qt::ShiftModifier);
    // Each poll reads the recorded messages from the first one, so a message that came while the
    // dialog was closing still counts.
    if (!waitFor([&] {
            for (const QList<QVariant>& call : messages) {
                if (call.at(0).value<StatusMessage>().text.contains(QLatin1String("Transfer started")))
                    return true;
            }
            return false;
        })) {
        std::fprintf(stderr, "no transfer started\n");
        return false;
    }
    // Before the receiving panel's refresh takes the status line.
    QTest::qWait(100);
    // The picture comes first in the condition: the page is saved even when the dialog's picture
    // failed, and the result still needs both.
    return save(&client.window(), folder + "/sendreceive-started-" + name + ".png") && ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 stands for wrong usage, 1 for a failed run and 0 for a run with all pictures
    // written and the file arrived.
    if (argc != 2) {
        std::fprintf(stderr, "usage: transferstartgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Declared before the server, so that the folder is removed only after the server using it is
    // gone.
    QTemporaryDir remoteFolder;
    const std::string remoteRoot = remoteFolder.path().toStdString();
    fs::create_directories(remoteRoot + "/data/incoming");
    test_support::StandInServer remote(e2e::remoteOptions(remoteRoot, test_support::adminUser()));
    std::string error;
    if (!remote.start(&error)) {
        std::fprintf(stderr, "remote: %s\n", error.c_str());
        return 1;
    }

    // Declared after the remote server and therefore destroyed before it.
    e2e::InProcessClient client;
    if (!client.ready()) {
        std::fprintf(stderr, "client: %s\n", client.error().c_str());
        return 1;
    }
    QDir().mkpath(folder);
    const std::string home = client.root().toStdString() + "/home/work";
    fs::create_directories(home + "/Footage");
    // Each file holds 250000 times the letter x, so the folder makes 500000 bytes, and the check
    // at the end needs no copy of the source.
    for (const char* file : {"notes.txt", "budget.ods", "Footage/take1.mov", "Footage/take2.mov"})
        std::ofstream(home + "/" + file) << std::string(250000, 'x');

    SendReceiveWidget& page = client.page();
    LocationPanel& left = *page.leftPanel();
    LocationPanel& right = *page.rightPanel();
    left.locationSelector()->setCurrentLocationId(Location::sLocalId);
    waitFor([&] { return left.connectionState() == connection_state::Connected; });
    left.browser()->navigateTo(zx::velmorant::RemotePath(home));

    const Location::ID remoteId = client.addRemote(QStringLiteral("Studio server"), remote, test_support::adminUser());
    right.pageStack()->setCurrentIndex(LocationPanel::kBrowserPage);
    right.locationSelector()->setCurrentLocationId(remoteId);
    right.connectButton()->click();
    if (!waitFor([&] { return right.connectionState() == connection_state::Connected; })) {
        std::fprintf(stderr, "the remote did not connect\n");
        return 1;
    }
    right.browser()->navigateTo(zx::velmorant::RemotePath("/data/incoming"));

    bool ok = true;
    for (AppTheme::Variant variant : {AppTheme::Dark, AppTheme::Light}) {
        // Each theme gets a folder of its own, so the second drop never meets the files of the
        // first: notes.txt lands in /data/incoming/dark, then in /data/incoming/light.
        const std::string target = std::string("/data/incoming/") + (variant == AppTheme::Dark ? "dark" : "light");
        const QList<FilesData> items = {dropped(home + "/notes.txt", target + "/notes.txt", FilesData::FileType),
                                        dropped(home + "/budget.ods", target + "/budget.ods", FilesData::FileType),
                                        dropped(home + "/Footage", target + "/Footage", FilesData::DirectoryType)};
        // The call stands left of the condition, so the light theme runs even when the dark one
        // failed.
        ok = dropAndShoot(client, variant, items, folder) && ok;
    }
    // The files of the last drop on the receiving side, byte for byte.
    const bool arrived = waitFor([&] {
        std::ifstream file(remoteRoot + "/data/incoming/light/Footage/take2.mov", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {}) == std::string(250000, 'x');
    });
    std::printf("%s\n", arrived ? "files arrived" : "files did not arrive");
    return ok && arrived ? 0 : 1;
}
