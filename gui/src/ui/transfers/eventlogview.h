#pragma once

#include "ui/transfers/detailstreeviewbase.h"

// The details pane's logView.
class EventLogView : public DetailsTreeViewBase {
public:
    using DetailsTreeViewBase::DetailsTreeViewBase;
};
