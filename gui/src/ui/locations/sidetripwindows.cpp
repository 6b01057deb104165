#include "ui/locations/sidetripwindows.h"

#include "core/common/seam.h"
#include "core/diagnostics/connectiontestui.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/serverconfig/serverconfigdialog.h"

#include <QObject>

void SideTripWindows::take(Trip trip, const Location& location, QWidget* parent)
{
    ConnectionTestUi* diagnostics = Seam<ConnectionTestUi>::get();
    if (trip == Trip::Test && diagnostics) {
        diagnostics->runConnectionTest(location, parent);
        return;
    }
    if (trip == Trip::Console && diagnostics) {
        diagnostics->openConnectionConsole(location, parent);
        return;
    }
    if (trip == Trip::Config) {
        // The dialog keeps a pointer to the Location it configures for its whole life.
        Location configured = location;
        ModalDimmer dimmer;
        ServerConfigDialog::run(configured, parent);
        return;
    }
    const QString what =
        trip == Trip::Test ? QObject::tr("The connection test") : QObject::tr("The connection console");
    ModalDimmer dimmer;
    MessageDialog notice(QObject::tr("Not Available"),
                         QStringLiteral("<p>%1</p>").arg(QObject::tr("%1 is not built into this version yet.").arg(what)),
                         parent);
    notice.setOkOnly();
    notice.exec();
}
