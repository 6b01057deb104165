#include "ui/diagnostics/connectiontestwindows.h"

#include "ui/diagnostics/connectiontestdialog.h"

void ConnectionTestWindows::runConnectionTest(const Location& location, QWidget* parent)
{
    runConnectionTestDialog(location, parent);
}
