#pragma once

#include "core/values/statusmessage.h"

#include <QObject>
#include <QUrl>

class QSettings;

// How an export writes secrets: 0 with passwords, 1 without.
enum class SettingsWriteMode { WithPasswords = 0, WithoutPasswords = 1 };

// The application's signal hub. Every component connects its own status signals here, signal to
// signal, and the main window connects these to the status line, the log view and the tray. It
// lives in the core layer so that every later layer can reach it without knowing the
// application object, which owns it.
class StatusHub : public QObject {
    Q_OBJECT
public:
    // The process's hub, made on first use as a child of the application object.
    static StatusHub* instance();

    // Passes source's four status signals on to the hub, signal to signal.
    template <typename Source>
    static void relay(Source* source)
    {
        StatusHub* hub = instance();
        connect(source, &Source::statusMessage, hub, &StatusHub::statusMessage);
        connect(source, &Source::statusWarning, hub, &StatusHub::statusWarning);
        connect(source, &Source::statusError, hub, &StatusHub::statusError);
        connect(source, &Source::statusNotification, hub, &StatusHub::statusNotification);
    }

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

    void applicationSettingsChanged();
    void importSettingsRequested(QSettings* settings);
    void exportSettingsRequested(QSettings* settings, SettingsWriteMode mode);
    void url(const QUrl& url);

private:
    explicit StatusHub(QObject* parent);
};
