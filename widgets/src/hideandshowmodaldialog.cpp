/*
 * Showing a dialog walks up its parents to the nearest one of this class, marks it and hides it.
 */
#include "widgets/src/hideandshowmodaldialog.h"

namespace zx {

HideAndShowModalDialog::HideAndShowModalDialog(QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
}

void HideAndShowModalDialog::showEvent(QShowEvent* event)
{
    // A dialog shown again starts unmarked, so an earlier child does not count for its next run.
    mHiddenForChild = false;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* dialog = dynamic_cast<HideAndShowModalDialog*>(ancestor)) {
            dialog->mHiddenForChild = true;
            dialog->hide();
            break;
        }
    }
    QDialog::showEvent(event);
}

} // namespace zx
