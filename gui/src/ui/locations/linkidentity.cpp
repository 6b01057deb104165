#include "ui/locations/linkidentity.h"

#include "core/locations/location.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/locations/setlocationidentitydialog.h"
#include "ui_setlocationidentitydialog.h"

#include <QMetaObject>
#include <QToolButton>

namespace {

std::function<bool(Location&, QWidget*)>& replacement()
{
    static std::function<bool(Location&, QWidget*)> confirm;
    return confirm;
}

} // namespace

void setLinkIdentityConfirmation(std::function<bool(Location&, QWidget*)> confirm)
{
    replacement() = std::move(confirm);
}

bool confirmLinkIdentity(Location& location, QWidget* parent)
{
    if (!location.mVerifyHostIdentity || !location.mHostIdentity.isEmpty())
        return true;
    if (replacement())
        return replacement()(location, parent);
    ModalDimmer dimmer;
    SetLocationIdentityDialog dialog(parent, location);
    // The fetch starts once the dialog runs, so its answer arrives in the dialog's own loop.
    QMetaObject::invokeMethod(dialog.ui->detectIdentityButton, &QToolButton::click, Qt::QueuedConnection);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.identity().isEmpty())
        location.mVerifyHostIdentity = !dialog.identityNotRequired();
    else
        location.mHostIdentity = dialog.identity();
    return !location.mVerifyHostIdentity || !location.mHostIdentity.isEmpty();
}
