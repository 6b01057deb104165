// Shows the sandbox mapping editor on each of its pages in the dark and the light theme and
// saves a screenshot of each as PNG. Run it under a display server, e.g.
//   xvfb-run -s "-screen 0 1280x1024x24" build/tests/sandboxmappinggallery <output folder>
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/serverconfig/sandboxmappingeditdialog.h"
#include "widgets/src/application.h"
#include "widgets/src/clickablelabel.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

using zx::velmorant::SandboxMapping;

namespace {

// Handles events for about 200 ms (10 rounds of 20 ms). The screenshot is read from the screen, so
// the window has to be really drawn there first.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Copies the dialog's area, frame included, from the screen and doesn't render the widget itself.
// Whatever covers that area ends up in the picture. Returns false when the grab gives nothing or
// the file can't be written.
bool saveScreenshot(QWidget* window, const QString& path)
{
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

// The kind stays at its default; the share name is what makes this root a network share.
SandboxMapping::Path shareRoot()
{
    SandboxMapping::Path path;
    path.path = R"(\\nas\media\ingest)";
    path.shareName = R"(\\nas\media)";
    path.userName = R"(corp\ingest)";
    path.password = "secret";
    return path;
}

// The endpoint selects the page: empty for S3, a Backblaze or Wasabi host for the provider's own
// page.
SandboxMapping::Path bucketRoot(const std::string& endpoint)
{
    SandboxMapping::Path path;
    path.kind = SandboxMapping::S3;
    path.path = "/ingest";
    path.s3.bucketName = "media-in";
    path.s3.region = "eu-central-1";
    path.s3.endpointOverride = endpoint;
    path.s3.accessKeyId = "AKIDEXAMPLE";
    path.s3.secretKey = "secret";
    path.s3.proxyHost = "proxy.lan";
    path.s3.proxyPort = 3128;
    return path;
}

// One picture to take. The name becomes part of the file name, so it must be unique or a later
// shot overwrites an earlier one. The two last members are object names of widgets in the dialog
// and may be null.
struct Shot {
    const char* name;
    std::function<void(SandboxMappingEditDialog&)> fill;
    const char* advancedToggle; // opened when set
    const char* scrollTo;       // a field of the advanced panel to scroll to
};

} // namespace

int main(int argc, char** argv)
{
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);

    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(new QLabel(QStringLiteral("Server configuration"), &parent), 0, Qt::AlignCenter);
    parent.setGeometry(100, 60, 1000, 900);
    parent.show();

    const Shot shots[] = {
        {"file-path-new", [](SandboxMappingEditDialog& d) { d.setMapping(QString(), QString(), SandboxMapping::Path()); }, nullptr, nullptr},
        // A user without roots of their own: the note says what the first root replaces.
        {"first-own-root", [](SandboxMappingEditDialog& d) {
             d.setMapping(QStringLiteral("ann"), QString(), SandboxMapping::Path());
             // Nothing is connected to the dialog's signals here, so the answer that the user has
             // no roots is given by hand; it makes the note appear.
             d.onMappingUpdated(nullptr);
         }, nullptr, nullptr},
        {"file-path", [](SandboxMappingEditDialog& d) {
             d.setMapping(QStringLiteral("ops"), QStringLiteral("media"), SandboxMapping::Path("/srv/media/%u"));
         }, nullptr, nullptr},
        {"net-share", [](SandboxMappingEditDialog& d) { d.setMapping(QStringLiteral("ops"), QStringLiteral("nas"), shareRoot()); }, nullptr, nullptr},
        {"net-share-credentials", [](SandboxMappingEditDialog& d) { d.setMapping(QStringLiteral("ops"), QStringLiteral("nas"), shareRoot()); },
         nullptr, "sharePasswordEdit"},
        {"s3-bucket", [](SandboxMappingEditDialog& d) { d.setMapping(QStringLiteral("ops"), QStringLiteral("cloud"), bucketRoot("")); }, nullptr, nullptr},
        {"s3-bucket-advanced", [](SandboxMappingEditDialog& d) { d.setMapping(QStringLiteral("ops"), QStringLiteral("cloud"), bucketRoot("")); },
         "s3AdvShowHideLabel", "s3SchemeCombo"},
        {"s3-bucket-advanced-security", [](SandboxMappingEditDialog& d) { d.setMapping(QStringLiteral("ops"), QStringLiteral("cloud"), bucketRoot("")); },
         "s3AdvShowHideLabel", "s3CertFileEdit"},
        {"backblaze", [](SandboxMappingEditDialog& d) {
             d.setMapping(QStringLiteral("ops"), QStringLiteral("b2"), bucketRoot("s3.us-west-004.backblazeb2.com"));
         }, nullptr, nullptr},
        {"backblaze-advanced", [](SandboxMappingEditDialog& d) {
             d.setMapping(QStringLiteral("ops"), QStringLiteral("b2"), bucketRoot("s3.us-west-004.backblazeb2.com"));
         }, "b2AdvShowHideLabel", "b2SchemeCombo"},
        {"backblaze-advanced-security", [](SandboxMappingEditDialog& d) {
             d.setMapping(QStringLiteral("ops"), QStringLiteral("b2"), bucketRoot("s3.us-west-004.backblazeb2.com"));
         }, "b2AdvShowHideLabel", "b2CertFileEdit"},
        {"wasabi-new", [](SandboxMappingEditDialog& d) {
             d.setMapping(QString(), QString(), SandboxMapping::Path());
             auto* types = d.findChild<QComboBox*>(QStringLiteral("mapTypeComboBox"));
             // An empty root opens on the file page, so the type is switched afterwards. 4 is the
             // item data of the Wasabi type, not its position in the list.
             types->setCurrentIndex(types->findData(4));
         }, nullptr, nullptr},
        {"wasabi-advanced", [](SandboxMappingEditDialog& d) {
             d.setMapping(QStringLiteral("ops"), QStringLiteral("wsb"), bucketRoot("s3.eu-central-1.wasabisys.com"));
         }, "wsbAdvShowHideLabel", "wsbSchemeCombo"},
        {"wasabi-advanced-security", [](SandboxMappingEditDialog& d) {
             d.setMapping(QStringLiteral("ops"), QStringLiteral("wsb"), bucketRoot("s3.eu-central-1.wasabisys.com"));
         }, "wsbAdvShowHideLabel", "wsbCertFileEdit"},
    };
    // Failures are counted and don't end the run, so one bad picture doesn't cost the others. The
    // exit code is 1 if there was at least one.
    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        // Set before the dialogs of this round are built; each shot makes a new dialog, so no
        // state passes from one to the next.
        app.applyTheme(variant);
        const char* variantName = variant == AppTheme::Dark ? "dark" : "light";
        for (const Shot& shot : shots) {
            SandboxMappingEditDialog dialog(-1, QModelIndex(), &parent);
            // Comes before fill, so the share type is already in the list when a share root is
            // loaded.
            dialog.setServerPlatform("windows");
            shot.fill(dialog);
            dialog.show();
            settle();
            if (shot.advancedToggle != nullptr) {
                // Emits the label's signal directly in place of a mouse click, so the label
                // needn't be scrolled into view. The second settle lets the opened panel get its
                // layout.
                emit dialog.findChild<zx::ClickableLabel*>(QLatin1String(shot.advancedToggle))->clicked();
                settle();
            }
            if (shot.scrollTo != nullptr) {
                // Must follow the opening of the panel: a field in a hidden panel has no final
                // position to scroll to.
                dialog.findChild<ScrollablePropertyWidget*>()->ensureScrollWidgetVisible(
                    dialog.findChild<QWidget*>(QLatin1String(shot.scrollTo)));
                settle();
            }
            const QString path = QStringLiteral("%1/%2-%3.png").arg(outputFolder, QLatin1String(shot.name),
                                                                    QLatin1String(variantName));
            if (!saveScreenshot(&dialog, path)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
                ++failures;
            }
            // The closed dialog has to be gone from the screen before the next one is grabbed from
            // the same place.
            dialog.close();
            settle();
        }
    }
    return failures == 0 ? 0 : 1;
}
