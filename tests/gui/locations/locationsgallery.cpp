// Shows the Locations windows in the dark and the light theme and saves a screenshot of each as
// PNG. Run it under a display server, e.g.
//   xvfb-run -a -s "-screen 0 1280x900x24" build/tests/locationsgallery <output folder> [chain.pem]
// The optional PEM file (two certificates) fills the identity dialog.
#include "core/locations/location.h"
#include "core/values/privatestring.h"
#include "ui/common/dialogs/exportsettingsdialog.h"
#include "ui/common/validatedlineedit.h"
#include "ui/locations/connectlinkdialog.h"
#include "ui/locations/locationdialog.h"
#include "ui/locations/setlocationidentitydialog.h"
#include "ui_locationdialog.h"
#include "widgets/src/application.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Set at most once, in main, before the dialogs are built. It stays empty without a second
// argument or when that file cannot be opened, and the two identity dialogs are then built with an
// empty host identity.
QString gChainPem;

// Runs the event loop in ten rounds with 20 ms after each, so at least 200 ms pass. One round
// would not do: showing a window leads to further events, such as layout, paint and the display
// server's answers, which arrive later.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Cuts the window's rectangle, frame included, out of what the screen shows instead of rendering
// the widget. Whatever covers that rectangle is therefore in the picture too. A null grab and a
// failed save both return false.
bool saveScreenshot(QWidget* window, const QString& path)
{
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

std::unique_ptr<QDialog> newRemoteLocation(QWidget* parent)
{
    Location location;
    auto dialog = std::make_unique<LocationDialog>(location, QString(), 0, parent);
    // Typed into the widgets after construction, as a user would, so the Location handed to the
    // dialog stays blank.
    dialog->ui->locationName->lineEdit()->setText(QStringLiteral("Studio archive"));
    dialog->ui->locationAddress->lineEdit()->setText(QStringLiteral("127.0.0.31"));
    dialog->ui->locationUsername->setText(QStringLiteral("alice"));
    return dialog;
}

std::unique_ptr<QDialog> localLocation(QWidget* parent)
{
    Location local = Location::makeLocal();
    local.mAutoBandwidth = false;
    return std::make_unique<LocationDialog>(local, local.mName, 1, parent);
}

std::unique_ptr<QDialog> identityChain(QWidget* parent)
{
    Location location;
    location.mName = QStringLiteral("Studio archive");
    location.mAddress = QStringLiteral("127.0.0.31");
    location.mHostIdentity = gChainPem;
    return std::make_unique<SetLocationIdentityDialog>(parent, location);
}

// The trust question for a download link's server: named by the masked token.
std::unique_ptr<QDialog> identityOfLink(QWidget* parent)
{
    Location location;
    // The link is parsed first and the identity added to the same object afterwards.
    Location::fromLinkUrl(QUrl(QStringLiteral("velmorant://127.0.0.31:9000/download?token=QUAPRT.VINDEL.HOSBRAKUM")),
                          {}, location);
    location.mHostIdentity = gChainPem;
    return std::make_unique<SetLocationIdentityDialog>(parent, location);
}

std::unique_ptr<QDialog> exportLocations(QWidget* parent)
{
    return std::make_unique<ExportSettingsDialog>(parent, QStringLiteral("Export Locations"), QDir::tempPath());
}

std::unique_ptr<QDialog> exportNoFolder(QWidget* parent)
{
    return std::make_unique<ExportSettingsDialog>(parent, QStringLiteral("Export Locations"), QString());
}

std::unique_ptr<QDialog> exportWithPasswords(QWidget* parent)
{
    auto dialog = std::make_unique<ExportSettingsDialog>(parent, QStringLiteral("Export Locations"), QDir::tempPath());
    // The box is found by its object name, and findChild returns null for an unknown one, so the
    // name here must follow the dialog's.
    dialog->findChild<QCheckBox*>(QStringLiteral("includePasswords"))->setChecked(true);
    return dialog;
}

std::unique_ptr<QDialog> connectLink(QWidget* parent)
{
    return std::make_unique<ConnectLinkDialog>(parent, QStringLiteral("velmorant://alice@127.0.0.31:9000/connect"),
                                               QStringLiteral("alice"), QString());
}

} // namespace

// A screenshot that fails is counted and the run goes on, so one run names each missing picture;
// the exit code is 1 if there was one.
int main(int argc, char** argv)
{
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (argc > 2) {
        QFile pem(QString::fromLocal8Bit(argv[2]));
        if (pem.open(QIODevice::ReadOnly))
            gChainPem = QString::fromUtf8(pem.readAll());
    }
    QDir().mkpath(outputFolder);
    // Declared outside the loops because it is the parent of the dialogs: they are destroyed at
    // the end of each round, before it.
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Velmorant"));
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(new QLabel(QStringLiteral("Main window"), &parent), 0, Qt::AlignCenter);
    // Fits the 1280x900 screen of the command above: 40 + 1200 = 1240 and 20 + 860 = 880.
    parent.setGeometry(40, 20, 1200, 860);
    parent.show();

    // File name stem and the function that builds the dialog. Eight entries in two themes give 16
    // pictures.
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>(QWidget*)>> entries[] = {
        {"location-new-remote", newRemoteLocation}, {"location-local", localLocation},
        {"identity-chain", identityChain},           {"identity-of-link", identityOfLink},
        {"export-locations", exportLocations},
        {"export-no-folder", exportNoFolder},         {"connect-link", connectLink},
        {"export-with-passwords", exportWithPasswords},
    };
    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        // Applied before the dialogs are built, so each is constructed under the theme it is shown
        // in.
        app.applyTheme(variant);
        const char* variantName = variant == AppTheme::Dark ? "dark" : "light";
        for (const auto& [name, make] : entries) {
            std::unique_ptr<QDialog> dialog = make(&parent);
            dialog->show();
            settle();
            // For example gallery/identity-chain-dark.png.
            const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder, QLatin1String(name),
                                                                    QLatin1String(variantName));
            if (!saveScreenshot(dialog.get(), path)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
                ++failures;
            }
            // Off the screen before the next dialog is grabbed from it.
            dialog->hide();
        }
    }
    return failures == 0 ? 0 : 1;
}
