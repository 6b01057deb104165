#include "app/application.h"

#include "apiclient/API.h"
#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "arch/Redaction.h"
#include "core/browser/connection/apiconnectionthread.h"
#include "core/common/apphelpers.h"
#include "core/common/asyncapirequest.h"
#include "core/common/instancechannel.h"
#include "core/common/localserver.h"
#include "core/common/ownercalls.h"
#include "core/common/quitsignals.h"
#include "core/common/statushub.h"
#include "core/locations/identityfetcher.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationproxymodel.h"
#include "core/locations/pairingonrequest.h"
#include "core/locations/serverdiscovery.h"
#include "core/monitor/reportingserver.h"
#include "core/monitor/transfersmonitor.h"
#include "core/diagnostics/connectiontest.h"
#include "core/values/linkurl.h"
#include "core/values/logincredentials.h"
#include "core/values/sendratestream.h"
#include "core/values/statusmessage.h"
#include "core/watchfolders/syncfolderscheduler.h"
#include "ui/common/pageregistry.h"
#include "ui/mainwindow/applicationpages.h"
#include "ui/mainwindow/localserverlostdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/settingsdialog.h"

#include <boost/program_options.hpp>

#include <QFile>
#include <QFileOpenEvent>
#include <QLocale>
#include <QMainWindow>
#include <QSettings>
#include <QUuid>

#include <typeinfo>

namespace po = boost::program_options;

namespace {

// Long enough for one server connection to time out.
constexpr unsigned long kDiscoveryStopWaitMs = 12000;
// Connection attempts still running at exit are only resolving a host name.
constexpr unsigned long kLeftThreadsWaitMs = 10000;
// Stopped requests end at once unless a command is under way; one that waits on a silent server
// is not worth holding the exit for.
constexpr unsigned long kRequestsStopWaitMs = 2000;

po::options_description urlOptions()
{
    po::options_description options("Velmorant", 80, 40);
    options.add_options()(
        "url,u", po::value<std::string>(),
        "A 'velmorant://' URL specifying a Velmorant server and port, a 'download' or 'connect' action, and an "
        "authorization token. Example: 'velmorant://server:8891/download?token=QUAPRT.VINDEL.HOSBRAKUM'");
    return options;
}

// The store holds logins: only its owner may read it.
void makeSettingsPrivate(QSettings& settings)
{
    settings.sync();
    QFile::setPermissions(settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace


VelmorantApplication::VelmorantApplication(int& argc, char** argv, const QString& resourceFolder, Socket& clientEnd,
                                           const std::function<void()>& awaitServer)
    : zx::Application(argc, argv, resourceFolder)
    , mHub(StatusHub::instance())
{
    if (awaitServer)
        awaitServer();
    mQuitSignals = new QuitSignals(this);
    // A logout or Ctrl+C ends the run as Quit does, without its question.
    connect(mQuitSignals, &QuitSignals::quitRequested, this, &VelmorantApplication::endRun);
    SettingsDialog::setSleepSuppressor([this](bool suppressed) { setSleepSuppressed(suppressed); });

    if (!clientEnd.isValid()) {
        LOG_ERROR("Bad pre-established socket for setting up local server.");
        return;
    }
    setOrganizationName(QStringLiteral("Quorvel Inc."));
    setOrganizationDomain(QStringLiteral("quorvel.com"));
    setApplicationName(QStringLiteral("Velmorant"));
    registerMetaTypes();
    importLegacySettings();

    QSettings settings;
    setSleepSuppressed(settings.value("application/suppressSleepDefault", true).toBool()
                       || settings.value("application/suppressSleep", false).toBool());
    sClientId = settings.value("uuid", QString()).toString();
    if (sClientId.isEmpty()) {
        sClientId = QUuid::createUuid().toString(QUuid::WithBraces);
        settings.setValue("uuid", sClientId);
    }
    makeSettingsPrivate(settings);

    createSingletons(clientEnd);
    setUse24HourClock(!QLocale().timeFormat(QLocale::LongFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive));
}

VelmorantApplication::~VelmorantApplication()
{
    // A discovery sweep may still be asking a slow server; it must end before the application.
    ServerDiscoveryRequest::stopAllAndWait(kDiscoveryStopWaitMs);
    // So must certificate fetches and connection attempts that no window waited for.
    IdentityFetcher::waitForAll();
    ConnectionTest::waitForAll();
    ApiConnectionThread::waitForDisposed(kLeftThreadsWaitMs);
    delete mChannel;
    mChannel = nullptr;
    SettingsDialog::setSleepSuppressor({});
    setSleepSuppressed(false);
    destroySingletons();
    // Requests and menus dropped on the way were handed to the event loop to be deleted once
    // their threads end, and no event loop runs any more: end what ends in time and delete it
    // here. A request still stuck on a silent server is left to the process's end.
    if (!AsyncAPIRequest::stopAllAndWait(QDeadlineTimer(kRequestsStopWaitMs)))
        LOG_WARNING("Background requests still running at exit are left to end with the process.");
    OwnerCalls::runAllPendingHere();
    sendPostedEvents();
    sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

VelmorantApplication* VelmorantApplication::instance()
{
    return qobject_cast<VelmorantApplication*>(QCoreApplication::instance());
}

void VelmorantApplication::createSingletons(Socket& clientEnd)
{
    if (!LocalServer::sSingleton) {
        try {
            LocalServer::sSingleton = new LocalServer(clientEnd);
        } catch (const zx::velmorant::APIError& error) {
            // The entry then shows its failure box: without the handle nothing can work.
            LOG_ERROR("Could not connect to the local server: %s", error.what());
            return;
        }
        connect(LocalServer::sSingleton, &LocalServer::serverLost, this, [this] {
            showLocalServerLostDialog();
            endRun();
        });
    }
    mLocationModel = new LocationModel(this);
    mPairing = new PairingOnRequest(mLocationModel, this);
    mLocationProxyModel = new LocationProxyModel(this);
    if (!TransfersMonitor::sSingleton) {
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        QSettings settings;
        TransfersMonitor::sSingleton->loadHistory(settings);
    }
    if (!SyncFolderScheduler::sSingleton)
        mScheduler = new SyncFolderScheduler(this);
    mReady = true;
}

void VelmorantApplication::destroySingletons()
{
    // Each service goes while the ones it uses, made before it, still exist.
    delete mScheduler;
    mScheduler = nullptr;
    if (TransfersMonitor::sSingleton) {
        QSettings settings;
        TransfersMonitor::sSingleton->saveHistory(settings);
        TransfersMonitor::sSingleton.reset();
    }
    delete mLocationProxyModel;
    mLocationProxyModel = nullptr;
    delete mPairing;
    mPairing = nullptr;
    delete mLocationModel;
    mLocationModel = nullptr;
    delete LocalServer::sSingleton;
    LocalServer::sSingleton = nullptr;
}

bool VelmorantApplication::setupAuxWindow(const QString& socketPath)
{
    mChannel = new InstanceChannel(this);
    if (!mChannel->listen(socketPath)) {
        delete mChannel;
        mChannel = nullptr;
        return false;
    }
    connect(mChannel, &InstanceChannel::showRequested, this, &VelmorantApplication::raiseMainWindow);
    connect(mChannel, &InstanceChannel::urlReceived, this,
            [this](const QByteArray& text) { openUrlText(QString::fromUtf8(text)); });
    connect(mChannel, &InstanceChannel::closeRequested, this, &VelmorantApplication::closeRequested);
    return true;
}

void VelmorantApplication::raiseMainWindow()
{
    if (auto* window = qobject_cast<MainWindow*>(mainWindow()))
        window->bringToFront();
}

void VelmorantApplication::closeRequested()
{
    auto* window = qobject_cast<MainWindow*>(mainWindow());
    if (window && window->confirmExit())
        endRun();
}

void VelmorantApplication::endRun()
{
    // Not quit(): that first asks every window to close, and the main window refuses (it goes
    // to the tray). The state is saved on aboutToQuit all the same.
    exit(0);
}

void VelmorantApplication::parseCommandLine(int argc, char** argv)
{
    const QString value = QString::fromStdString(linkArgument(argc, argv));
    if (!value.isEmpty())
        openUrlText(stripUrlQuotes(value), value);
}

void VelmorantApplication::openUrlText(const QString& text, const QString& shownText)
{
    const QUrl url(text, QUrl::StrictMode);
    // The parsed URL has its scheme lower-cased: "Velmorant://" must not pass as one of ours.
    if (url.scheme() == QLatin1String("velmorant") && !hasExactLinkScheme(text)) {
        LOG_WARNING("Not a Velmorant URL: '%s'", redactSecrets(url.toString().toStdString()).c_str());
        emit mHub->statusError(StatusMessage(tr("Not a Velmorant URL: '%1'.").arg(shownUrlText(url))));
        return;
    }
    if (url.isValid() && !url.isEmpty()) {
        LOG_INFO("Opening URL '%s'", redactSecrets(url.toString().toStdString()).c_str());
        postEvent(this, new QFileOpenEvent(url));
        return;
    }
    const QString shown = shownText.isNull() ? text : shownText;
    LOG_WARNING("Not a URL: '%s'", redactSecrets(shown.toStdString()).c_str());
}

void VelmorantApplication::setSleepSuppressed(bool suppressed)
{
    if (suppressed == mSleepSuppressed)
        return;
    if (suppressed) {
        if (!mSleepInhibitor.acquire())
            return;
        mSleepSuppressed = true;
        LOG_DEBUG("Sleep suppressed.");
    } else {
        mSleepInhibitor.release();
        mSleepSuppressed = false;
        LOG_DEBUG("Sleep un-suppressed.");
    }
}

bool VelmorantApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen)
        emit mHub->url(static_cast<QFileOpenEvent*>(event)->url());
    return zx::Application::event(event);
}

bool VelmorantApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return zx::Application::notify(receiver, event);
    } catch (const std::exception& error) {
        emit mHub->statusError(StatusMessage(QString::fromUtf8(error.what())));
        qCritical("%s", error.what());
        return false;
    } catch (...) {
        qFatal("A metaphysical dichotomy has caused this app to overload and shut down:\n"
               "... sending event %s to object %s (%s)",
               typeid(*event).name(), qPrintable(receiver->objectName()), receiver->metaObject()->className());
    }
    return false;
}

void registerMetaTypes()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<zx::velmorant::SharedApi>("SharedApi");
    qRegisterMetaType<StatusMessage>("StatusMessage");
    qRegisterMetaType<quint64>("IdType");
    qRegisterMetaType<qv::JsonNode>("qv::JsonNode");
    qRegisterMetaType<zx::velmorant::SendRate>("zx::SendRate");
    qRegisterMetaType<std::shared_ptr<qv::JsonNode>>("std::shared_ptr<qv::JsonNode>");
    // Stored rates and queued logins travel under their own names too.
    qRegisterMetaType<zx::velmorant::SendRate>("zx::velmorant::SendRate");
    qRegisterMetaType<LoginCredentials>("LoginCredentials");
    // Each subsystem's own, from its install function.
    applicationPages().registerMetaTypes();
}

void importLegacySettings()
{
    QSettings settings;
    if (!settings.value("firstRun", true).toBool())
        return;
    QSettings legacy(QStringLiteral("Orvane Solutions"), QStringLiteral("Pellwin:Velmorant"));
    legacy.setFallbacksEnabled(false);
    copySettings(legacy, settings, true);
    settings.setValue("firstRun", false);
}

std::string urlOptionValue(int argc, const char* const* argv)
{
    const po::options_description options = urlOptions();
    po::variables_map values;
    try {
        po::store(po::command_line_parser(argc, argv).options(options).allow_unregistered().run(), values);
        po::notify(values);
    } catch (const po::error& error) {
        LOG_WARNING("%s", error.what());
        std::ostringstream help;
        help << options;
        LOG_INFO("%s", help.str().c_str());
    }
    return values.count("url") ? values["url"].as<std::string>() : std::string();
}

std::string linkArgument(int argc, const char* const* argv)
{
    const std::string option = urlOptionValue(argc, argv);
    if (!option.empty())
        return option;
    static const std::string scheme = "velmorant://";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, scheme.size(), scheme) == 0)
            return argument;
        // The scheme is compared as typed: "Velmorant://" is not this program's link.
        if (QString::fromStdString(argument).startsWith(QLatin1String("velmorant://"), Qt::CaseInsensitive))
            LOG_WARNING("Not a velmorant:// link, ignored: '%s'", redactSecrets(argument).c_str());
    }
    return {};
}

QString stripUrlQuotes(const QString& value)
{
    QString text = value.trimmed();
    while (text.size() > 1 && text.front() == text.back()
           && (text.front() == QLatin1Char('\'') || text.front() == QLatin1Char('"')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

bool isNewInstance(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--new-instance")
            return true;
    }
    return false;
}
