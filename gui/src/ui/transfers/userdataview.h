#pragma once

#include "ui/transfers/detailstreeviewbase.h"

// The details pane's dataView.
class UserDataView : public DetailsTreeViewBase {
public:
    using DetailsTreeViewBase::DetailsTreeViewBase;
};
