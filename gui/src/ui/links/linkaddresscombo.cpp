/*
 * Fills the combo with the offered addresses and ties the warning's visibility to the external
 * one.
 */
#include "ui/links/linkaddresscombo.h"

#include "core/links/linkchoices.h"

#include <QComboBox>
#include <QLabel>

void fillLinkAddressCombo(QComboBox* combo, QLabel* externalWarning, const LinkAddressOptions& options)
{
    combo->addItems(options.items);
    if (options.externalIndex >= 0) {
        const int external = options.externalIndex;
        QObject::connect(combo, &QComboBox::currentIndexChanged, externalWarning,
                         [externalWarning, external](int index) { externalWarning->setVisible(index == external); });
    }
    combo->setCurrentIndex(options.initial);
    // Set directly too: the first item added to an empty combo is already current, so choosing
    // index 0 emits no change.
    externalWarning->setVisible(options.initial == options.externalIndex);
}
