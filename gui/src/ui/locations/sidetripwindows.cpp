#include "ui/locations/sidetripwindows.h"

#include "core/common/seam.h"
#include "core/diagnostics/connectiontestui.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/serverconfig/serverconfigdialog.h"

void SideTripWindows::take(Trip trip, const Location& location, QWidget* parent)
{
    if (trip == Trip::Config) {
        // The dialog keeps a pointer to the Location it configures for its whole life.
        Location configured = location;
        ModalDimmer dimmer;
        ServerConfigDialog::run(configured, parent);
        return;
    }
    // app/ installs the diagnostics windows; without them there is nothing to open.
    ConnectionTestUi* diagnostics = Seam<ConnectionTestUi>::get();
    if (!diagnostics)
        return;
    if (trip == Trip::Test)
        diagnostics->runConnectionTest(location, parent);
    else
        diagnostics->openConnectionConsole(location, parent);
}
