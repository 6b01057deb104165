#pragma once

#include "core/common/appicons.h"

// The application style's standard icons.
class StyleIcons : public AppIcons {
public:
    QIcon warningIcon() const override;
};
