// The program's entry: logging and log files, the embedded server, the application object, the
// main window, and an orderly end in which the embedded server never outlives the client.
#include "apiclient/APIError.h"
#include "apisocket/ApiSecurityContext.h"
#include "app/allocatorsettings.h"
#include "app/application.h"
#include "app/launchfailurebox.h"
#include "arch/CrashLogRecords.h"
#include "arch/CrashLogger.h"
#include "arch/File.h"
#include "arch/Folders.h"
#include "arch/Logger.h"
#include "arch/Process.h"
#include "arch/Socket.h"
#include "arch/TextUtil.h"
#include "arch/Time.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/common/instancelock.h"
#include "core/common/logfiles.h"
#include "core/common/quitsignals.h"
#include "core/common/startupsettings.h"
#include "core/common/volumes.h"
#include "core/locations/serverdiscovery.h"
#include "core/values/privatestring.h"
#include "ui/mainwindow/mainwindow.h"
#include "widgets/theme/themecolors.h"

#include <QMessageBox>
#include <QResource>
#include <QSettings>
#include <QTimer>

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string buildDescription()
{
    return std::string(__DATE__ " " __TIME__) + "\nRelease\nLinux_x64\n\n" + clientRevisionText();
}

// Raises the first instance and hands it this start's link. Exit code 0 when the first instance
// took what it was sent, 1 when it did not answer; the log says which.
int handOver(InstanceLock& lock, int argc, char** argv)
{
    const bool shown = lock.send("SHOW");
    const std::string value = linkArgument(argc, argv);
    if (value.empty()) {
        if (!shown) {
            LOG_ERROR("Another instance runs but did not answer; its window was not raised.");
            return 1;
        }
        LOG_INFO("Another instance runs: its window was raised.");
        return 0;
    }
    if (!lock.send("URL", stripUrlQuotes(QString::fromStdString(value)).toStdString())) {
        LOG_ERROR("Another instance runs but did not take the link; nothing was handed over.");
        return 1;
    }
    LOG_INFO("Another instance runs: the link was handed over to it.");
    return 0;
}

// Opens the client log for appending (a second start within the same second shares the file).
FILE* openClientLog(const fs::path& path)
{
    File file;
    if (!file.openForWriting(path))
        return nullptr;
    ::fcntl(file.handle(), F_SETFL, ::fcntl(file.handle(), F_GETFL) | O_APPEND);
    FILE* stream = file.detachStream();
    if (stream)
        std::fseek(stream, 0, SEEK_END);
    return stream;
}

// Data and logs folders, the log roll and the client log; the server log's path, or empty.
std::string prepareLogFiles(const StartupSettings& startup, LogSettings& log)
{
    if (!startup.saveSessionLogs)
        return {};
    const fs::path data = appDataDir();
    LOG_INFO("Creating application support directory: %s", data.c_str());
    if (createDirectories(data))
        ::chmod(data.c_str(), 0700); // it holds the embedded server's keys
    const fs::path logs = logsDir();
    createDirectories(logs);
    boost::system::error_code error;
    if (fs::is_directory(logs, error))
        rollLogFiles(logs);
    const std::string serverLog = (logs / logFileName("server_log_", std::time(nullptr))).string();
    if (FILE* stream = openClientLog(logs / logFileName("client_log_", std::time(nullptr)))) {
        log.stream = stream;
        log.mask = clientLogMask(true, startup.logLevel);
    }
    return serverLog;
}

void logVolumes()
{
    LOG_INFO("Available drives or mount points:\n");
    for (const std::string& path : listVolumes())
        LOG_INFO(" - %s", path.c_str());
}

int runMainWindow(VelmorantApplication& app, Clock::time_point started)
{
    // Only the program itself searches the local network; everything else names its own targets.
    ServerDiscoveryRequest::setDefaultTargets(ServerDiscoveryRequest::Targets::network());
    MainWindow window;
    QObject::connect(&window, &MainWindow::closedToTray, &app, &VelmorantApplication::trimMemory);
    window.show();
    QTimer::singleShot(0, &app, [started] {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        LOG_INFO("Main window shown %lld ms after start.", static_cast<long long>(elapsed.count()));
    });
    app.exec();
    return 0;
}

void showLaunchFailure(VelmorantApplication& app)
{
    const std::unique_ptr<QMessageBox> box = makeLaunchFailureBox();
    // There is no main window to quit yet: a logout or Ctrl+C closes the box.
    QObject::connect(app.quitSignals(), &QuitSignals::quitRequested, box.get(), &QDialog::reject);
    box->exec();
    LOG_ERROR("%s", kLaunchFailureText);
}

} // namespace

int main(int argc, char** argv)
{
    applyAllocatorSettings();
    const Clock::time_point started = Clock::now();
    initUtf8PathLocale();
    initTimeBase();
    std::signal(SIGPIPE, SIG_IGN);
    QuitSignals::install();
    const fs::path executableFolder = executablePath().parent_path();
    const QString resourceFolder = QString::fromStdString((executableFolder / ".." / "Resources").string());
    crashLog_initialize("Velmorant");
    crashLog_recordCommandLine(argc, argv);
    crashLog_setBuildInfo(buildDescription());

    LogSettings log;
    log.mask = clientLogMask(false, 0);

    // A second start finds the first before it starts a server of its own, so a taken receive
    // port cannot turn a hand-over into a failed launch.
    InstanceLock instanceLock;
    const InstanceLock::Role role = isNewInstance(argc, argv) ? InstanceLock::Role::Alone : instanceLock.claim();
    if (role == InstanceLock::Role::Other)
        return handOver(instanceLock, argc, argv);

    QSettings startupStore(QStringLiteral("Quorvel Inc."), QStringLiteral("Velmorant"));
    const StartupSettings startup = readStartupSettings(startupStore);
    EmbeddedServerSettings server;
    server.receivePort = startup.receivePort;
    server.fileDriver = fileDriverText(startup.fileDriverType);
    server.logLevel = startup.logLevel;
    server.telemetry = startup.telemetryEnabled;
    server.fileWriteCacheSize = startup.maxFileWriteCacheSize;
    server.appDataDir = appDataDir();
    server.serverLogPath = prepareLogFiles(startup, log);
    log.callback = logSink;
    installLogSettings(log);
    PrivateString::loadOrCreateKeyFile(QString::fromStdString(privateKeyFile()));

    Process process;
    Socket clientEnd;
    // The server starts while the client does; the client waits for it only where it needs it.
    EmbeddedServerStart serverStart;
    startEmbeddedServer(process, executableFolder, server, serverStart);
    bool launched = false;
    const auto awaitServer = [&] { launched = finishEmbeddedServerLaunch(process, serverStart, clientEnd); };
    ApiSecurityContext::sServerMinimumTls = 2;
    ApiSecurityContext::initialize();

    int exitCode = 0;
    try {
        const QString rc = resourceFolder + QStringLiteral("/velmorant.rc");
        if (!QResource::registerResource(rc))
            LOG_WARNING("Failed to load Velmorant QT resources from path \"%s\"\n", rc.toUtf8().constData());
        AppTheme::loadThemeSettings(startupStore.value("theme/variant", 0), startupStore.value("theme/fontSize"));
        QApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
        LOG_WARNING("Starting Velmorant Client");
        VelmorantApplication app(argc, argv, resourceFolder, clientEnd, awaitServer);
        if (launched && app.ready()) {
            if (role == InstanceLock::Role::First)
                app.setupAuxWindow(QString::fromStdString(InstanceLock::socketPath(instanceLock.folder())));
            logVolumes();
            app.parseCommandLine(argc, argv);
            exitCode = runMainWindow(app, started);
        } else {
            showLaunchFailure(app);
            exitCode = 1;
        }
    } catch (const zx::velmorant::APIError& error) {
        LOG_ERROR("A Velmorant API error has caused this application to shut down: %s", error.what());
        exitCode = -1;
    } catch (const std::exception& error) {
        LOG_ERROR("Unhandled exception: %s", error.what());
        exitCode = -1;
    } catch (...) {
        LOG_ERROR("Unknown exception caught!");
        exitCode = -1;
    }

    clientEnd.close();
    serverStart.clientEnd.close(); // when the client ended before it waited for the server
    stopEmbeddedServer(process);
    ApiSecurityContext::shutdown();
    crashLog_shutdown();
    return exitCode;
}
