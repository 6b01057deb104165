#pragma once

#include "app/memorytrimmer.h"
#include "app/userinterfaceseams.h"
#include "core/common/clientinfo.h"
#include "core/common/sleepinhibitor.h"
#include "widgets/src/application.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <string>

class InstanceChannel;
class LocationModel;
class LocationProxyModel;
class PairingOnRequest;
class QuitSignals;
class Socket;
class StatusHub;
class SyncFolderScheduler;

// The program's one application object. It names the settings store, registers the meta-types,
// imports legacy settings once, gives the client its id, creates the process-wide singletons and
// owns the status hub, whose signals every component connects to. It turns file-open events into
// the hub's url signal, keeps exceptions from leaving event delivery, serves the single-instance
// channel and keeps the machine awake while sleep suppression is on.
class VelmorantApplication : public zx::Application {
    Q_OBJECT
public:
    // clientEnd holds the client's end of the embedded server's connection; empty when the
    // server could not be launched, and then no singleton is made. awaitServer, when given, is
    // called first, once the application's own start is done: it waits for the embedded server
    // started before and fills clientEnd, so that the two start side by side.
    VelmorantApplication(int& argc, char** argv, const QString& resourceFolder, Socket& clientEnd,
                         const std::function<void()>& awaitServer = {});
    ~VelmorantApplication() override;

    static VelmorantApplication* instance();

    // The hub of statusMessage, statusWarning, statusError, statusNotification, url and the
    // settings signals.
    StatusHub* statusHub() const { return mHub; }

    // SIGTERM and SIGINT, which end the run as Quit does.
    QuitSignals* quitSignals() const { return mQuitSignals; }

    // Whether the singletons exist (the embedded server runs and its handle was made).
    bool ready() const { return mReady; }

    // Listens for later starts at the socket of this user's run-time folder (the caller holds
    // the instance lock). False, logged, when it cannot; the program runs on without it.
    bool setupAuxWindow(const QString& socketPath);

    // Posts the command line's URL as a file-open event, to arrive once the event loop runs.
    void parseCommandLine(int argc, char** argv);

    // Opens text that came from the command line or another instance: a valid URL becomes a
    // file-open event; anything else is logged (redacted) as "Not a URL".
    void openUrlText(const QString& text, const QString& shownText = QString());

    void setSleepSuppressed(bool suppressed);
    bool sleepSuppressed() const { return mSleepSuppressed; }

    // Gives freed memory back to the system now, as after a window let go of its content.
    void trimMemory() { mMemoryTrimmer.trimSoon(); }

    bool notify(QObject* receiver, QEvent* event) override;

    static inline QString& sClientId = ClientInfo::sClientId;

protected:
    bool event(QEvent* event) override;

private:
    // The process-wide services, made in one order and freed in the reverse one.
    void createSingletons(Socket& clientEnd);
    void destroySingletons();
    void raiseMainWindow();
    void closeRequested();
    void endRun();

    StatusHub* mHub = nullptr;
    InstanceChannel* mChannel = nullptr;
    QuitSignals* mQuitSignals = nullptr;
    SleepInhibitor mSleepInhibitor;
    UserInterfaceSeams mSeams;
    // The services this object made (tests may have made their own before it).
    LocationModel* mLocationModel = nullptr;
    PairingOnRequest* mPairing = nullptr;
    LocationProxyModel* mLocationProxyModel = nullptr;
    SyncFolderScheduler* mScheduler = nullptr;
    bool mReady = false;
    bool mSleepSuppressed = false;
    MemoryTrimmer mMemoryTrimmer;
};

void registerMetaTypes();
void importLegacySettings();

// The value of the option "url,u" (--url, -u, --url=...), or empty. Other arguments, such as
// "--new-instance", are ignored; a parse error is logged with the option help.
std::string urlOptionValue(int argc, const char* const* argv);

// The link this start was given: the "url" option's value, or else the first bare argument that
// starts with "velmorant://" exactly, as a desktop's link handler passes it. Empty when none.
std::string linkArgument(int argc, const char* const* argv);

// Trims white space, then removes matching single or double quotes around the text while it is
// longer than one character, trimming again each time.
QString stripUrlQuotes(const QString& value);

// True when an argument after the program name is "--new-instance".
bool isNewInstance(int argc, const char* const* argv);
