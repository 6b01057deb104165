// The test transfer dialog and the link dialog of the running client, in the dark and the light
// theme:
//   sendreceivedialogsgallery <output folder>
// Run it under a display (xvfb-run) from the build folder with VELMORANT_BIN_DIR=bin.
#include "app/application.h"
#include "inprocessclient.h"
#include "ui/common/validatedlineedit.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"
#include "ui/sendreceive/testtransfer/testtransferstartdialog.h"
#include "ui_createtransferfromlinkdialog.h"
#include "ui_testtransferstartdialog.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

namespace {

// Returns false when the image cannot be written; the printed line then names the path that
// failed. The widget is shown without a modal loop, so control comes straight back here for the
// grab, and it is hidden again before its owner destroys it.
bool save(QWidget* widget, const QString& path)
{
    widget->show();
    // Runs the event loop so that the dialog is laid out and painted before the grab.
    QTest::qWait(300);
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    widget->hide();
    return saved;
}

bool shoot(e2e::InProcessClient& client, AppTheme::Variant variant, const QString& folder)
{
    // The theme is applied before the dialogs are built. Its name ends each file name, so the
    // second run does not overwrite the first: "out" gives out/testtransferstart-dark.png and then
    // out/testtransferstart-light.png.
    client.app().applyTheme(variant);
    const QString name = variant == AppTheme::Light ? QStringLiteral("light") : QStringLiteral("dark");
    // The dialog gets the addresses of both locations, so they are declared outside its block and
    // outlive it.
    Location studio;
    studio.mName = QStringLiteral("Studio server");
    Location local = Location::makeLocal();
    bool ok = true;
    {
        TestTransferStartDialog dialog(nullptr, nullptr, &local, &studio,
                                       zx::velmorant::RemotePath("/home/editor/Footage"),
                                       zx::velmorant::RemotePath("/data/incoming"), &client.window());
        dialog.ui->sizeComboBox->setCurrentText("100");
        // The call stands left of &&, so a failed shot does not stop the later ones.
        ok = save(&dialog, folder + "/testtransferstart-" + name + ".png") && ok;
    }
    {
        CreateTransferFromLinkDialog dialog(CreateTransferFromLinkDialog::DownloadLink, &client.window());
        dialog.ui->link->lineEdit()->setText(
            QStringLiteral("velmorant://files.example:9000/download?token=QUAPRT.VINDEL.HOSBRAKUM"));
        dialog.ui->passphrase->lineEdit()->setText(QStringLiteral("tulip-harbour-42"));
        ok = save(&dialog, folder + "/createtransferfromlink-download-" + name + ".png") && ok;
    }
    {
        CreateTransferFromLinkDialog dialog(7, &client.window());
        dialog.ui->link->lineEdit()->setText(QStringLiteral("velmorant://files.example/open?token=QUAPRT.VINDEL.HOSBRAKUM"));
        ok = save(&dialog, folder + "/createtransferfromlink-open-" + name + ".png") && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sendreceivedialogsgallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    e2e::InProcessClient client;
    if (!client.ready()) {
        std::fprintf(stderr, "client: %s\n", client.error().c_str());
        return 1;
    }
    QDir().mkpath(folder);
    // Both runs finish before the results are combined, so a failure in the dark theme still
    // leaves the light images. Wrong usage exits with 2, a failed client or image with 1.
    const bool dark = shoot(client, AppTheme::Dark, folder);
    const bool light = shoot(client, AppTheme::Light, folder);
    return dark && light ? 0 : 1;
}
