#pragma once

#include <QIcon>

// Icons that come from the widget style rather than the theme (the style needs Qt Widgets).
class AppIcons {
public:
    virtual ~AppIcons() = default;
    virtual QIcon warningIcon() const = 0;
};
