/*
 * Implements the dialogs of LocationsUi by running each one over the application's main window and
 * handing its result back to the caller.
 */
#include "ui/locations/locationsdialogs.h"

#include "ui/common/dialogs/exportsettingsdialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/locations/linkidentity.h"
#include "ui/locations/locationdialog.h"
#include "widgets/src/application.h"

#include <QFileDialog>
#include <QMainWindow>

int LocationsDialogs::runEditor(const Location& location, const QString& currentName, Location* result, int editing)
{
    ModalDimmer dimmer;
    return LocationDialog::runEditor(location, currentName, result, editing, zx::Application::mainWindow());
}

bool LocationsDialogs::confirmLinkIdentity(Location& location)
{
    // The leading :: selects the free function; without it the name would resolve to this
    // one-argument member and the call would not compile.
    return ::confirmLinkIdentity(location, zx::Application::mainWindow());
}

QStringList LocationsDialogs::chooseImportFiles(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(zx::Application::mainWindow(), title, folder, filter);
}

bool LocationsDialogs::chooseExport(const QString& title, QString* folder, bool* includePasswords)
{
    ModalDimmer dimmer;
    ExportSettingsDialog dialog(zx::Application::mainWindow(), title, *folder);
    // On cancel both outputs keep the caller's values. folder serves as input too, as the folder
    // the dialog starts with.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *folder = dialog.exportFolder();
    *includePasswords = dialog.includePasswords();
    return true;
}
