#pragma once

#include "ui/transfers/detailstreeviewbase.h"

// The details pane's filesView.
class FilesListView : public DetailsTreeViewBase {
public:
    using DetailsTreeViewBase::DetailsTreeViewBase;
};
