#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a logout, a service stop) and SIGINT (Ctrl+C in a terminal) become a request to quit
// on the GUI thread, so that the client ends as through its Quit action: state saved and the
// embedded server stopped. The handlers only write to a pipe; the event loop reads it.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers. Call once at start-up, before the application object exists; a
    // signal that arrives before the event loop runs waits in the pipe.
    static bool install();

    explicit QuitSignals(QObject* parent = nullptr);

signals:
    void quitRequested(int signalNumber);

private:
    void readSignals();

    QSocketNotifier* mNotifier = nullptr;
};
