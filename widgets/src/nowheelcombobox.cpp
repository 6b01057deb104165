/*
 * Passes wheel events on to the parent widget by leaving them unaccepted, and brackets the base
 * popup call with two signals.
 */
#include "widgets/src/nowheelcombobox.h"

#include <QWheelEvent>

namespace qv {

NoWheelComboBox::NoWheelComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void NoWheelComboBox::showPopup()
{
    emit aboutToShowPopup(*this);
    QComboBox::showPopup();
    emit afterShowPopup(*this);
}

void NoWheelComboBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

} // namespace qv
