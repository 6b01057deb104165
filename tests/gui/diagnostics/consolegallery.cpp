// Shows the connection console and the integrity check against two local stand-in servers in the
// dark and the light theme and saves a screenshot of each as PNG. Run it under a display server:
//   xvfb-run -a -s "-screen 0 1280x900x24" build/tests/consolegallery <output folder>
#include "apisocket/ApiSecurityContext.h"
#include "core/values/privatestring.h"
#include "support/standinserver.h"
#include "support/waitfor.h"
#include "ui/diagnostics/connectionconsoledialog.h"
#include "ui/diagnostics/integritycheckdialog.h"
#include "widgets/src/application.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QResource>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// Shared by startServer(), which registers the user, and locationOf(), which logs in with the same
// name and password. Both sides have to change together.
const test_support::StandInUser kUser{"checker", "checker-Pa55word", false, false, false, 0x1b};

// Grabs a region of the screen and not the widget, so the window frame is included, and so is
// anything that covers it. The wait keeps the event loop running to let the window be placed and
// painted first. Returns false if the grab is empty or the file can't be saved.
bool saveScreenshot(QWidget* window, const QString& path)
{
    QTest::qWait(300);
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

// Takes the address and port from the server, so it is called only after a successful start.
Location locationOf(const test_support::StandInServer& server, const QString& name)
{
    Location location;
    location.mName = name;
    location.mAddress = QString::fromStdString(server.address());
    location.mApiControlPort = server.port();
    location.mLogin = LoginCredentials(false, kUser.name, "", PrivateString::encryptString(kUser.password));
    location.mVerifyHostIdentity = false;
    return location;
}

// Binary mode keeps the bytes exactly as given, which matters because the files are compared by
// content. The temporary stream closes at the end of the statement, so the file is complete on
// return.
void write(const QTemporaryDir& root, const char* name, const std::string& content)
{
    std::ofstream(root.filePath(QString::fromLatin1(name)).toStdString(), std::ios::binary) << content;
}

// Returns null after printing the reason if the server doesn't start. The folder is served, not
// copied, so it has to outlive the server.
std::unique_ptr<test_support::StandInServer> startServer(const QTemporaryDir& root)
{
    test_support::StandInOptions options;
    options.users = {test_support::adminUser(), kUser};
    // The root is named "data", which is why the paths in sampleTransfer() begin with /data/.
    options.extraArguments = {"--root", "data=" + root.path().toStdString()};
    auto server = std::make_unique<test_support::StandInServer>(options);
    std::string error;
    if (!server->start(&error)) {
        std::fprintf(stderr, "stand-in: %s\n", error.c_str());
        return nullptr;
    }
    return server;
}

std::shared_ptr<monitor::Transfer> sampleTransfer()
{
    auto transfer = std::make_shared<monitor::Transfer>();
    transfer->transferId = "6f1c2a9e-3b7d-4e0f-9a51-c0ffee000042";
    transfer->userData["name"] = "Quarterly drafts";
    // The ull suffix makes this a 64-bit product: 1,765,900,000,000,000 would not fit in 32 bits.
    // The end time lies 42,000,000 units later.
    transfer->startTime = 1765900000ull * 1000000;
    transfer->endTime = 1765900042ull * 1000000;
    // The list is held through a pointer and has to be created before the loop can append to it.
    transfer->manifest.files = std::make_shared<std::vector<monitor::ManifestItem>>();
    for (const char* name : {"report.pdf", "budget.xlsx", "notes.txt", "photo.jpg"}) {
        monitor::ManifestItem item;
        item.srcPath = QStringLiteral("/data/") + QLatin1String(name);
        item.destPath = QStringLiteral("/data/") + QLatin1String(name);
        // "hello world" has 11 bytes. For photo.jpg the roots hold 12, so that file differs from
        // the manifest although both servers agree.
        item.fileSize = 11;
        transfer->manifest.files->push_back(item);
    }
    return transfer;
}

bool consoleShot(QWidget* parent, const Location& location, const QString& path)
{
    auto* dialog = new ConnectionConsoleDialog(location, parent, Qt::Window);
    dialog->show();
    auto* input = dialog->findChild<QLineEdit*>(QStringLiteral("consoleInput"));
    for (const char* line : {"i", "noSuchCommand path:\"/data\"", ""}) {
        if (!*line)
            break;
        input->setText(QString::fromLatin1(line));
        QTest::keyClick(input, Qt::Key_Return);
        // Each command has to finish before the next is typed, or the picture could lack its
        // reply.
        waitFor([&] { return !dialog->isBusy(); });
    }
    // Typed but not entered, so the screenshot also shows a command still being written.
    input->setText(QStringLiteral("x 42"));
    const bool saved = saveScreenshot(dialog, path);
    // Without this the parent would keep the window open, and it could show up in later screen
    // grabs.
    delete dialog;
    return saved;
}

bool integrityShot(QWidget* parent, const Location& source, const Location& destination, const QString& path)
{
    IntegrityCheckDialog dialog(sampleTransfer(), source, destination, parent);
    dialog.show();
    auto* stack = dialog.findChild<QStackedWidget*>(QStringLiteral("resultStackedWidget"));
    // The picture is meant to show the page at index 1, so the switch to it is awaited before the
    // grab.
    waitFor([&] { return stack->currentIndex() == 1; });
    return saveScreenshot(&dialog, path);
}

} // namespace

// Prepares two servers whose files differ in known ways, then takes both screenshots once per
// theme. The exit code is 1 if a server doesn't start or any picture fails.
int main(int argc, char** argv)
{
    // Set before the application exists, so that standard paths already lead to the test folders
    // and the user's own settings stay untouched.
    QStandardPaths::setTestModeEnabled(true);
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    ApiSecurityContext::initialize();
    QResource::registerResource(QStringLiteral(VELMORANT_GALLERY_RESOURCES "/velmorant.rc"));
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);

    // Declared before the servers, so the folders are removed only after the servers are gone.
    QTemporaryDir sourceRoot;
    QTemporaryDir destinationRoot;
    write(sourceRoot, "report.pdf", "hello world");
    write(destinationRoot, "report.pdf", "hello world");
    // Both versions have 11 bytes and differ only in one capital letter, so size alone can't tell
    // them apart.
    write(sourceRoot, "budget.xlsx", "hello world");
    write(destinationRoot, "budget.xlsx", "hello World");
    // Written to the source only, so the destination lacks it.
    write(sourceRoot, "notes.txt", "hello world");
    write(sourceRoot, "photo.jpg", "hello world!");
    write(destinationRoot, "photo.jpg", "hello world!");
    auto sourceServer = startServer(sourceRoot);
    auto destinationServer = startServer(destinationRoot);
    if (!sourceServer || !destinationServer)
        return 1;
    const Location source = locationOf(*sourceServer, QStringLiteral("Studio <main>"));
    const Location destination = locationOf(*destinationServer, QStringLiteral("Archive"));

    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Velmorant"));
    auto* layout = new QVBoxLayout(&parent);
    layout->addWidget(new QLabel(QStringLiteral("Main window"), &parent), 0, Qt::AlignCenter);
    parent.setGeometry(40, 20, 1200, 860);
    parent.show();

    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        // Applied before the dialogs of this round are created, so they are built in the right
        // theme.
        app.applyTheme(variant);
        const QString variantName = variant == AppTheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        // A failed picture is counted and the rest are still taken. Passing both arguments to one
        // arg() call fills them together, giving for example gallery/console-dark.png, and a
        // percent sign in the folder name is not taken for a placeholder.
        if (!consoleShot(&parent, source, QStringLiteral("%1/console-%2.png").arg(outputFolder, variantName)))
            ++failures;
        if (!integrityShot(&parent, source, destination,
                           QStringLiteral("%1/integrity-%2.png").arg(outputFolder, variantName)))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
