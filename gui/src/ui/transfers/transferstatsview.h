#pragma once

#include "ui/transfers/detailstreeviewbase.h"

// The details pane's statsView.
class TransferStatsView : public DetailsTreeViewBase {
public:
    using DetailsTreeViewBase::DetailsTreeViewBase;
};
