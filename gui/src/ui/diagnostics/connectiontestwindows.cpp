/*
 * Forwards each call to its window: the test runs through a helper that also disposes of the
 * dialog, while the console is created on the heap and shown without waiting.
 */
#include "ui/diagnostics/connectiontestwindows.h"

#include "ui/diagnostics/connectionconsoledialog.h"
#include "ui/diagnostics/connectiontestdialog.h"

void ConnectionTestWindows::runConnectionTest(const Location& location, QWidget* parent)
{
    runConnectionTestDialog(location, parent);
}

void ConnectionTestWindows::openConnectionConsole(const Location& location, QWidget* parent)
{
    // The window deletes itself when it closes.
    (new ConnectionConsoleDialog(location, parent))->show();
}
