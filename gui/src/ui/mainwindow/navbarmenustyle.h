#pragma once

#include "widgets/src/appstyle.h"

// The style of the navigation bar's menu: larger menu icons.
class NavBarMenuStyle : public zx::AppStyle {
    Q_OBJECT
public:
    NavBarMenuStyle() = default;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
