// Shows the main window on its welcome, Locations (with a few sample Locations) and log pages, and
// the settings dialog over it, in the dark and the light theme and saves a screenshot of each as PNG. Run it under a display server, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bin/mainwindowgallery <output folder>
// Its settings live in Qt's test folder, never in the user's own.
#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationproxymodel.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/settingsdialog.h"
#include "widgets/src/application.h"

#include <QApplication>
#include <QDir>
#include <QResource>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cstdio>

namespace {

void settle()
{
    for (int i = 0; i < 15; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

bool saveScreenshot(QWidget* window, const QString& path)
{
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

void emitSampleMessages()
{
    StatusHub* hub = StatusHub::instance();
    emit hub->statusMessage(StatusMessage(QStringLiteral("Connected to Local")));
    emit hub->statusNotification(
        StatusMessage(QStringLiteral("Transfer complete! Local ➛ Studio | 12 files, 1.50 G bytes | time: 0:02:05")));
    emit hub->statusWarning(StatusMessage(QStringLiteral("Studio: the server answers slowly"), QStringLiteral("Edit"),
                                          QStringLiteral("editLocation:%1").arg(QUuid::createUuid().toString())));
    emit hub->statusMessage(StatusMessage(QStringLiteral("A <b>name</b> with markup & symbols stays literal")));
    emit hub->statusError(StatusMessage(QStringLiteral("Archive: Failed to establish network connection.")));
}

void addSampleLocations(LocationModel& model)
{
    struct Sample {
        const char* name;
        const char* address;
        uint16_t port;
        const char* transport;
    };
    const Sample samples[] = {
        {"Studio", "127.0.0.21", 8886, "udp"},
        {"Archive", "127.0.0.22", 9000, "tcp"},
        {"Render farm", "127.0.0.23", 8886, "udp"},
        {"A <b>name</b> & symbols", "127.0.0.24", 8887, "udp"},
    };
    for (const Sample& sample : samples) {
        Location location;
        location.mName = QString::fromUtf8(sample.name);
        location.mAddress = QString::fromUtf8(sample.address);
        location.mApiControlPort = sample.port;
        location.mTransport = QString::fromUtf8(sample.transport);
        location.mServerVersion = QStringLiteral("4.2.1");
        model.appendLocation(location);
    }
}

// The notice of a damaged settings store (dark) or one that cannot be written (light), as the
// main window shows it; captured while it runs, then closed.
int showStoreProblem(LocationModel& locations, const QString& outputFolder, const char* variantName)
{
    const QString store = QStringLiteral("/home/alice/.config/Quorvel Inc./Velmorant.conf");
    const QString text = QLatin1String(variantName) == QLatin1String("dark")
        ? QStringLiteral("The settings store '%1' was damaged: 48 of its 50 Locations could be read, the others are "
                         "left out from now on. A copy of it was kept as '%1.damaged'.")
              .arg(store)
        : QStringLiteral("Locations could not be saved: the settings store '%1' cannot be written (is the disk full "
                         "or its folder read-only?). Locations added or changed in this session are not saved until "
                         "it can be.")
              .arg(store);
    const QString path = QStringLiteral("%1/storeproblem-%2.png").arg(outputFolder, QLatin1String(variantName));
    bool saved = false;
    QTimer::singleShot(200, [&] {
        QWidget* notice = QApplication::activeModalWidget();
        if (!notice)
            return;
        settle();
        saved = saveScreenshot(notice, path);
        notice->close();
    });
    emit locations.storeProblemFound(text);
    if (!saved)
        std::fprintf(stderr, "could not save %s\n", qPrintable(path));
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("velmorant-mainwindow-gallery"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmorant"));
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_GALLERY_RESOURCES));
    QResource::registerResource(QStringLiteral(VELMORANT_GALLERY_RESOURCES "/velmorant.rc"));
    QSettings().clear();

    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(outputFolder);

    LocationModel locations;
    LocationProxyModel sortedLocations;
    addSampleLocations(locations);
    MainWindow window;
    window.resize(1100, 700);
    window.move(40, 40);
    window.show();
    emitSampleMessages();

    struct Page {
        const char* name;
        void (NavBarWidget::*show)();
    };
    const Page pages[] = {
        {"welcome", &NavBarWidget::showWelcomePanel},
        {"locations", &NavBarWidget::showLocationsPanel},
        {"log", &NavBarWidget::showLogPanel},
    };
    int failures = 0;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        app.applyTheme(variant);
        const char* variantName = variant == AppTheme::Dark ? "dark" : "light";
        for (const Page& page : pages) {
            (window.navBar()->*page.show)();
            settle();
            const QString path =
                QStringLiteral("%1/mainwindow-%2-%3.png").arg(outputFolder, QLatin1String(page.name), QLatin1String(variantName));
            if (!saveScreenshot(&window, path)) {
                std::fprintf(stderr, "could not save %s\n", qPrintable(path));
                ++failures;
            }
        }
        SettingsDialog settings(&window);
        settings.show();
        settle();
        const QString path = QStringLiteral("%1/settings-%2.png").arg(outputFolder, QLatin1String(variantName));
        if (!saveScreenshot(&settings, path)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            ++failures;
        }
        // The lower sections, scrolled into view.
        settings.mFrame->ensureScrollWidgetVisible(settings.findChild<QWidget*>(QStringLiteral("disableCheckpoints")));
        settle();
        const QString lower = QStringLiteral("%1/settings-%2-lower.png").arg(outputFolder, QLatin1String(variantName));
        if (!saveScreenshot(&settings, lower)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(lower));
            ++failures;
        }
        settings.hide();
        failures += showStoreProblem(locations, outputFolder, variantName);
    }
    QSettings().clear();
    return failures == 0 ? 0 : 1;
}
