// The Location model's edits through the Location editor: a new, changed or duplicated
// Location, and one a link brings.
#include "core/locations/locationmodel.h"

#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/locations/locationsui.h"

#include <QSettings>

// Takes new, changed and linked Locations into the model, mostly by way of the editor that the
// LocationsUi seam provides. The edit methods share one path: runEditor fills a result, a return
// of 1 accepts it, the model is changed, and writeStore saves it. Another return, including the 0
// given when no LocationsUi is registered, leaves the model as it was. A link with usable
// credentials skips the editor.
int LocationModel::runEditor(const Location& location, const QString& currentName, Location* result, int editing)
{
    LocationsUi* ui = Seam<LocationsUi>::get();
    if (!ui) {
        LOG_WARNING("The Location editor is not available in this build.");
        return 0;
    }
    return ui->runEditor(location, currentName, result, editing);
}

void LocationModel::writeStore()
{
    std::unique_ptr<QSettings> store = openStore();
    writeSettings(*store);
}

void LocationModel::requestPairing(const Location::ID& id)
{
    emit pairingRequested(id);
}

bool LocationModel::editLocation(const Location::ID& id)
{
    const Location* stored = findById(id);
    if (!stored)
        return false;
    // Copied so that the values given to the editor do not depend on a pointer into the model
    // while the editor is open.
    const Location original = *stored;
    Location result;
    if (runEditor(original, original.mName, &result, 1) != 1)
        return false;
    replaceLocation(result);
    writeStore();
    return true;
}

bool LocationModel::newLocation()
{
    return duplicateLocation(Location());
}

bool LocationModel::duplicateLocation(const Location& location)
{
    Location result;
    if (runEditor(location, QString(), &result, 0) != 1)
        return false;
    appendLocation(result);
    writeStore();
    return true;
}

// Returns false only when an unlisted link was not added: its login was incomplete, its identity
// was not confirmed, or the editor was not accepted.
bool LocationModel::addLocationFromLink(const Location& location, bool listed)
{
    Location copy = location;
    const Location::ID id = copy.mId;
    if (copy.mLogin.mTokenAuth || copy.mLogin.isComplete()) {
        if (!listed) {
            if (!copy.mLogin.isComplete())
                return false;
            // No editor checks this server: its identity is pinned before the first login.
            LocationsUi* ui = Seam<LocationsUi>::get();
            if (!ui || !ui->confirmLinkIdentity(copy))
                return false;
            appendLocation(copy);
        }
        emit selectPanelLocation(1, id, 1, !listed);
        return true;
    }

    const QString text = (QStringLiteral("'%1' ").arg(copy.mName) + tr("requires user name and password")).simplified();
    emit statusWarning(StatusMessage(text));
    // The editor's outcome is ignored here: the listed Location is selected even if the user
    // cancels.
    if (listed) {
        editLocation(id);
        emit selectPanelLocation(1, id, 1, false);
        return true;
    }
    if (runEditor(copy, QString(), &copy, 0) != 1)
        return false;
    appendLocation(copy);
    emit selectPanelLocation(1, copy.mId, 1, true);
    return true;
}
