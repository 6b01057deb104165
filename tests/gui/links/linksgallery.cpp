// Shows the link creation and link message dialogs in the dark and the light theme and saves a screenshot of each
// as PNG. Run it under a display server, e.g.
//   xvfb-run -a -s "-screen 0 1280x900x24" build/tests/linksgallery <output folder>
#include "core/locations/location.h"
#include "ui/common/validatedlineedit.h"
#include "ui/links/createdownloadlinkdialog.h"
#include "ui/links/createuploadlinkdialog.h"
#include "ui/links/downloadlinkdialog.h"
#include "ui/links/uploadlinkdialog.h"
#include "widgets/src/application.h"

#include "ui_createdownloadlinkdialog.h"
#include "ui_createuploadlinkdialog.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString kDownload = QStringLiteral("velmorant://files.example.test:9000/download?token=QUAPRTVIN-DELHOS-BRAKUMXYZ");
const QString kOpen = QStringLiteral("velmorant://files.example.test:9000/open?token=QUAPRTVIN-DELHOS-BRAKUMXYZ");

// A single processEvents call returns once the queue is empty, which can be before the window
// system has mapped and painted a new window. Ten rounds with a 20 ms sleep each allow at least
// 200 ms for that.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Grabs the area from the screen instead of rendering the widget, so the window frame is in the
// picture, and so is anything that covers the window. The window must already be shown and
// painted. Returns false for an empty grab as well as for a failed write; the file suffix selects
// the image format.
bool saveScreenshot(QWidget* window, const QString& path)
{
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

quint64 inTwoWeeks()
{
    // Milliseconds times 1000 give the microseconds that the links use.
    return quint64(QDateTime::currentDateTime().addDays(14).toMSecsSinceEpoch()) * 1000;
}

std::unique_ptr<QDialog> downloadWithWebLink(QWidget* parent)
{
    const WebShareInfo web{QStringLiteral("https://web.example.test/"), false, 100000000, QStringLiteral("7f3a9c")};
    // The angle brackets and the ampersand in the text show whether the dialog displays them
    // literally or takes them for markup.
    return std::make_unique<DownloadLinkDialog>(parent, kDownload, QStringLiteral("alice"),
                                                QStringLiteral("Q3 drafts <final> & notes"), 42, 734003200,
                                                inTwoWeeks(), false, web);
}

std::unique_ptr<QDialog> downloadFromCloud(QWidget* parent)
{
    const WebShareInfo web{QStringLiteral("https://web.example.test/"), true, 0, QStringLiteral("7f3a9c")};
    // The counterpart to downloadWithWebLink: an empty text, small numbers and 0 in place of the
    // time two weeks ahead.
    return std::make_unique<DownloadLinkDialog>(parent, kDownload, QStringLiteral("alice"), QString(), 1, 2048, 0,
                                                true, web);
}

Location& galleryLocation()
{
    // Static because the dialogs receive a pointer to it, so it has to outlive them. Both creation
    // dialogs share this one object.
    static Location location;
    location.mAddress = QStringLiteral("localhost");
    return location;
}

std::unique_ptr<QDialog> createDownloadLink(QWidget* parent)
{
    auto dialog = std::make_unique<CreateDownloadLinkDialog>(parent, &galleryLocation(), QStringLiteral("localhost"),
                                                             QStringLiteral("files.example.test"), QString(), true);
    // Filled in through the dialog's ui member, which is why the generated ui header is included
    // above.
    dialog->ui->description->lineEdit()->setText(QStringLiteral("Q3 drafts"));
    return dialog;
}

std::unique_ptr<QDialog> createSharedFolder(QWidget* parent)
{
    auto dialog = std::make_unique<CreateUploadLinkDialog>(parent, &galleryLocation(), QStringLiteral("localhost"),
                                                           QString(), QString(), 36);
    dialog->ui->path->lineEdit()->setText(QStringLiteral("/data/projects/invoices"));
    return dialog;
}

std::unique_ptr<QDialog> sharedFolder(QWidget* parent)
{
    return std::make_unique<UploadLinkDialog>(parent, kOpen, QStringLiteral("bob"),
                                              QStringLiteral("Drop box for <b>invoices</b>"), inTwoWeeks(), true);
}

} // namespace

int main(int argc, char** argv)
{
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);
    // Declared after the application object, so it is destroyed before it, as Qt requires of
    // widgets.
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Velmorant"));
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(new QLabel(QStringLiteral("Main window"), &parent), 0, Qt::AlignCenter);
    // Fits the 1280x900 screen of the example call: the right edge is at 40 + 1200 = 1240 and the
    // bottom edge at 20 + 860 = 880.
    parent.setGeometry(40, 20, 1200, 860);
    parent.show();

    // The name becomes the first part of the file name, so it has to be unique within the table.
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>(QWidget*)>> entries[] = {
        {"download-link-web", downloadWithWebLink},
        {"download-link-cloud", downloadFromCloud},
        {"shared-folder", sharedFolder},
        {"create-download-link", createDownloadLink},
        {"create-shared-folder", createSharedFolder},
    };
    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        // Set before the dialogs are made, so each of them is built under the theme it is shown
        // in.
        app.applyTheme(variant);
        const char* variantName = variant == AppTheme::Dark ? "dark" : "light";
        for (const auto& [name, make] : entries) {
            // Deleting the dialog at the end of the round also removes it from its parent's
            // children, so the parent does not delete it again.
            std::unique_ptr<QDialog> dialog = make(&parent);
            // Not exec(), which would block in its own event loop until someone closes the dialog.
            dialog->show();
            settle();
            // For example gallery/shared-folder-dark.png with the default folder.
            const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder, QLatin1String(name),
                                                                    QLatin1String(variantName));
            if (!saveScreenshot(dialog.get(), path)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
                // A failed picture does not stop the run; the rest are still saved and the exit
                // code becomes 1.
                ++failures;
            }
            dialog->hide();
        }
    }
    return failures == 0 ? 0 : 1;
}
