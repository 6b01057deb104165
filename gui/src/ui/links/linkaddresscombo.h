#pragma once

struct LinkAddressOptions;
class QComboBox;
class QLabel;

// Fills a link dialog's address choice; the warning shows while the external address is chosen.
void fillLinkAddressCombo(QComboBox* combo, QLabel* externalWarning, const LinkAddressOptions& options);
