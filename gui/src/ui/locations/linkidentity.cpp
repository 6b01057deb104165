/*
 * Asks the user to settle the server identity of a Location that checks identities but has none
 * pinned, and writes the answer into that Location.
 */
#include "ui/locations/linkidentity.h"

#include "core/locations/location.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/locations/setlocationidentitydialog.h"
#include "ui_setlocationidentitydialog.h"

#include <QMetaObject>
#include <QToolButton>

bool needsLinkIdentity(const Location& location)
{
    return location.mVerifyHostIdentity && location.mHostIdentity.isEmpty();
}

bool confirmLinkIdentity(Location& location, QWidget* parent)
{
    if (!needsLinkIdentity(location))
        return true;
    ModalDimmer dimmer;
    SetLocationIdentityDialog dialog(parent, location);
    // The fetch starts once the dialog runs, so its answer arrives in the dialog's own loop.
    QMetaObject::invokeMethod(dialog.ui->detectIdentityButton, &QToolButton::click, Qt::QueuedConnection);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // An empty identity turns checking off only if the user marked it as not required; otherwise
    // the Location is left unchanged and the result is false.
    if (dialog.identity().isEmpty())
        location.mVerifyHostIdentity = !dialog.identityNotRequired();
    else
        location.mHostIdentity = dialog.identity();
    return !location.mVerifyHostIdentity || !location.mHostIdentity.isEmpty();
}
