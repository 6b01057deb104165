#pragma once

#include "core/transfers/filtervalues.h"

#include <QString>

namespace zx {
class FlagComboBox;
}

// A value filter starts with its "All" row checked and no value rows.
void setUpValueFilter(zx::FlagComboBox* combo, const QString& noneText, const QString& allText);

// Replaces the value rows with next when it differs from current; current then holds next.
// True when the rows were rebuilt.
bool rebuildFilterCombo(zx::FlagComboBox* combo, FilterValueMap& current, FilterValueMap& next);
