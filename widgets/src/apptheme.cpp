/*
 * Turns the theme's named colours into the one shared QPalette. A role table chosen by variant
 * maps palette roles to colour names, buildPalette writes those over Fusion's own palette, and a
 * second pass shifts text colours that are too faint on the backgrounds they are paired with. The
 * result is kept behind paletteBuilt, which this code sets but does not clear, so a variant change
 * reaches the palette only once that flag is reset and buildPalette runs again.
 */
#include "widgets/src/apptheme.h"

#include "widgets/src/contrast.h"

#include <QProxyStyle>

namespace AppTheme {

namespace {

// One palette role with the names of its colours. The normal name serves the active and the
// inactive group alike, so a window that loses focus keeps its colours.
struct RoleColors {
    QPalette::ColorRole role;
    const char* normal;
    const char* disabled;
};

constexpr RoleColors kDarkRoles[] = {
    {QPalette::Text, "ui_2", "ui_2"},
    {QPalette::WindowText, "ui_2", "ui_2"},
    {QPalette::Button, "ui_8", "ui_8"},
    {QPalette::BrightText, "ui_contrast", "ui_contrast"},
    {QPalette::ButtonText, "ui_2", "ui_2"},
    {QPalette::Base, "ui_8", "ui_8"},
    {QPalette::Window, "ui_8", "ui_8"},
    {QPalette::Highlight, "highlight", "highlight"},
    {QPalette::HighlightedText, "highlight_text", "highlight_text"},
    {QPalette::Link, "ui_contrast", "ui_contrast"},
    {QPalette::LinkVisited, "ui_2", "ui_2"},
    {QPalette::AlternateBase, "ui_8", "ui_8"},
    {QPalette::ToolTipBase, "tooltip_base", "tooltip_base"},
    {QPalette::ToolTipText, "tooltip_text", "tooltip_text"},
    {QPalette::NoRole, "ui_pink", "ui_pink"},
    {QPalette::Light, "ui_2", "ui_2"},
    {QPalette::Midlight, "ui_3", "ui_3"},
    {QPalette::Mid, "ui_4", "ui_4"},
    {QPalette::Dark, "ui_6", "ui_6"},
    {QPalette::Shadow, "ui_7", "ui_7"},
    {QPalette::PlaceholderText, "ui_3", "ui_3"},
};

// Unlike the dark table, this one gives disabled Text, WindowText and ButtonText a colour of their
// own, ui_5.
constexpr RoleColors kLightRoles[] = {
    {QPalette::Text, "ui_1", "ui_5"},
    {QPalette::WindowText, "window_text", "ui_5"},
    {QPalette::Button, "ui_8", "ui_8"},
    {QPalette::BrightText, "ui_contrast", "ui_contrast"},
    {QPalette::ButtonText, "window_text", "ui_5"},
    {QPalette::Base, "ui_8", "ui_8"},
    {QPalette::Window, "ui_9", "ui_9"},
    {QPalette::Highlight, "highlight", "highlight"},
    {QPalette::HighlightedText, "highlight_text", "highlight_text"},
    {QPalette::Link, "accent_1", "accent_1"},
    {QPalette::LinkVisited, "accent_secondary", "accent_secondary"},
    {QPalette::AlternateBase, "ui_7", "ui_7"},
    {QPalette::ToolTipBase, "tooltip_base", "tooltip_base"},
    {QPalette::ToolTipText, "tooltip_text", "tooltip_text"},
    {QPalette::NoRole, "ui_pink", "ui_pink"},
    {QPalette::Light, "ui_8", "ui_8"},
    {QPalette::Midlight, "ui_7", "ui_7"},
    {QPalette::Mid, "divider", "divider"},
    {QPalette::Dark, "border", "border"},
    {QPalette::Shadow, "border_hover", "border_hover"},
    {QPalette::PlaceholderText, "ui_4", "ui_4"},
};

} // namespace

// Pairs are handled in this order and a text role may appear in several: Link is first fitted to
// Base, and the shade that gives is then fitted to Window.
const std::vector<TextRole> kTextRoles = {
    {QPalette::WindowText, QPalette::Window},     {QPalette::Text, QPalette::Base},
    {QPalette::Text, QPalette::AlternateBase},    {QPalette::ButtonText, QPalette::Button},
    {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase},
    {QPalette::PlaceholderText, QPalette::Base},  {QPalette::Link, QPalette::Base},
    {QPalette::Link, QPalette::Window},           {QPalette::LinkVisited, QPalette::Base},
    {QPalette::LinkVisited, QPalette::Window},
};

void buildPalette()
{
    if (paletteBuilt)
        return;
    // The start is a separate Fusion proxy because AppStyle::standardPalette would return the very
    // palette being built here. Roles missing from the tables keep Fusion's colours.
    QProxyStyle fusion(QStringLiteral("fusion"));
    palette = fusion.standardPalette();
    const auto applyRoles = [](const auto& roles) {
        for (const RoleColors& row : roles) {
            palette.setColor(QPalette::Active, row.role, color(row.normal));
            palette.setColor(QPalette::Inactive, row.role, color(row.normal));
            palette.setColor(QPalette::Disabled, row.role, color(row.disabled));
        }
    };
    if (currentVariant == Light)
        applyRoles(kLightRoles);
    else
        applyRoles(kDarkRoles);
    // The named colours stay as they are; a text role that would read too faintly on its
    // background takes the nearest shade of its colour that reads. Disabled texts too: a control
    // that cannot be used may still tell a state ("Connected"), which must be read.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // No role is text in one pair and background in another, so fitting a text never moves a
        // background that an earlier pair was measured against.
        for (const TextRole& pair : kTextRoles) {
            const QColor background = palette.color(group, pair.background);
            palette.setColor(group, pair.text, contrast::readableOn(palette.color(group, pair.text), background));
        }
    }
    paletteBuilt = true;
}

} // namespace AppTheme
