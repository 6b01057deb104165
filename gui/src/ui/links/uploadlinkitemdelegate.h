#pragma once

#include "ui/links/linkitemdelegate.h"

// The shared-folder list's delegate.
class UploadLinkItemDelegate : public LinkItemDelegate {
public:
    using LinkItemDelegate::LinkItemDelegate;
};
