/*
 * Declares the console window together with the state a command passes through: the Location, the
 * console made for it, the typed history and the busy flag.
 */
#pragma once

#include "core/diagnostics/consolehistory.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QDialog>

#include <memory>
#include <string>

class ConnectionConsole;
class ConsoleCommandLineEdit;
class ConsolePlainTextEdit;
class DialogBanner;
class QLabel;

// A window for typing raw API commands to one Location over one lasting connection.
class ConnectionConsoleDialog : public QDialog {
    Q_OBJECT
public:
    // The parent must not be null; the constructor asserts it.
    ConnectionConsoleDialog(const Location& location, QWidget* parent, Qt::WindowFlags flags = Qt::Window);
    ~ConnectionConsoleDialog() override;

    // Makes a new console but does not start it; that happens at the next showEvent().
    void setLocation(const Location& location);
    bool isBusy() const { return mBusy; }

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);
    // Carries a command, its bare keys already quoted, to the current console.
    void addRequest(const std::string& path);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onReturnPressed();
    void onMoveHistory(bool up);
    void onResultAvailable(QString commandName, QString commandParams, bool result, QString message,
                           QString response);
    void onConsoleCompleted(int result);

private:
    void buildForm();

    Location mLocation;
    std::shared_ptr<ConnectionConsole> mConsole;
    ConsoleHistory mHistory;
    // True from sending a command until its result or the end of the connection.
    bool mBusy = false;

    // Set by buildForm(); the widgets are children of the dialog, which deletes them.
    DialogBanner* mBanner = nullptr;
    ConsolePlainTextEdit* mOutput = nullptr;
    QLabel* mPromptLabel = nullptr;
    ConsoleCommandLineEdit* mInput = nullptr;
};
