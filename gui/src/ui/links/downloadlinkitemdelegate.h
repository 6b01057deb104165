#pragma once

#include "ui/links/linkitemdelegate.h"

// The download list's delegate.
class DownloadLinkItemDelegate : public LinkItemDelegate {
public:
    using LinkItemDelegate::LinkItemDelegate;
};
