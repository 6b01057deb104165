/*
 * Resolves colour names and pixel font sizes against process-wide theme state. loadThemeSettings()
 * turns two stored settings into a variant and a font size index; color() and scaledFontPoints()
 * read that state on each call, so a switch takes effect at the next lookup without rebuilding any
 * table. The colours sit in one array with both variants side by side, which is expanded at static
 * initialization into one hash table per variant.
 */
#include "widgets/theme/themecolors.h"

#include <string_view>
#include <unordered_map>

namespace AppTheme {

Variant currentVariant = Dark;
// scaledFontPoints() indexes kFontSizeDelta with this unchecked, so code that assigns it directly
// must keep it within 0..2.
int fontSizeIndex = Small;
QPalette palette;
bool paletteBuilt = false;

namespace {

// Colours are written as 0xRRGGBB with a zero alpha byte; color() ignores that byte, so 0x24bea2
// still comes out opaque.
struct NamedColor {
    std::string_view name;
    QRgb dark;
    QRgb light;
};

// Both variants define every name.
constexpr NamedColor kColors[] = {
    {"ui_white", 0xffffff, 0xffffff},
    {"ui_black", 0x000000, 0x000000},
    {"ui_pink", 0xff00ff, 0xff00ff},
    {"ui_1", 0xdfe2eb, 0x2b353d},
    {"ui_2", 0xc3c9d6, 0x2b353d},
    {"ui_3", 0x6a7794, 0x7e8f9a},
    {"ui_4", 0x525e7a, 0x8fa0ab},
    {"ui_5", 0x3e4456, 0xc3ced6},
    {"ui_6", 0x2c3342, 0xffffff},
    {"ui_7", 0x1f232e, 0xf5f8fa},
    {"ui_8", 0x15181f, 0xffffff},
    {"accent_1", 0x24bea2, 0x3e4f5c},
    {"accent_2", 0x13b6bf, 0x2b353d},
    {"accent_3", 0xd9b64c, 0xc2570f},
    {"accent_4", 0xe65245, 0xe22b24},
    {"accent_5", 0x2c3342, 0xc3ced6},
    {"alert", 0x222210, 0xfff3e8},
    {"fatal", 0x331010, 0xfdeae9},
    {"ui_9", 0x0d0f14, 0xf5f8fa},
    {"ui_contrast", 0xffffff, 0x2b353d},
    {"on_accent", 0xffffff, 0xffffff},
    {"sunken", 0x000000, 0xc3ced6},
    {"highlight", 0x525e7a, 0x3e4f5c},
    {"highlight_text", 0xc3c9d6, 0xffffff},
    {"status_ok", 0x00ff00, 0x4e8000},
    {"status_warn", 0xffff00, 0xc2570f},
    {"status_error", 0xff0000, 0xe22b24},
    {"status_unknown", 0x000000, 0x8fa0ab},
    {"on_status", 0x000000, 0x2b353d},
    {"border", 0x2c3342, 0xc3ced6},
    {"selected", 0x2c3342, 0x3e4f5c},
    {"field", 0x15181f, 0xffffff},
    {"transfer_complete", 0x24bea2, 0x7fd000},
    {"transfer_active", 0x6a7794, 0x2fa5ff},
    {"transfer_resuming", 0xd9b64c, 0x2fa5ff},
    {"transfer_idle", 0xd9b64c, 0x8fa0ab},
    {"transfer_error", 0xe65245, 0xe22b24},
    {"transfer_unresponsive", 0x1c64a9, 0xe22b24},
    {"pill_complete_bg", 0x24bea2, 0xf1fbdf},
    {"pill_complete_fg", 0x000000, 0x4e8000},
    {"pill_complete_border", 0x24bea2, 0xcdeb9a},
    {"pill_active_bg", 0x6a7794, 0xeaf6ff},
    {"pill_active_fg", 0x000000, 0x2c5585},
    {"pill_active_border", 0x6a7794, 0x2fa5ff},
    {"pill_idle_bg", 0xd9b64c, 0xdfe6eb},
    {"pill_idle_fg", 0x000000, 0x7e8f9a},
    {"pill_idle_border", 0xd9b64c, 0xc3ced6},
    {"pill_error_bg", 0xe65245, 0xfdeae9},
    {"pill_error_fg", 0x000000, 0xe22b24},
    {"pill_error_border", 0xe65245, 0xf5b8b5},
    {"divider", 0x2c3342, 0xdfe6eb},
    {"checked", 0x2c3342, 0xf5f8fa},
    {"raised_panel", 0x15181f, 0xf5f8fa},
    {"header_text", 0xc3c9d6, 0x6c7f8b},
    {"row_hover", 0x15181f, 0xf3faff},
    {"cell_text", 0xc3c9d6, 0x3e4f5c},
    {"cell_muted", 0xc3c9d6, 0x7e8f9a},
    {"groove_border", 0x000000, 0xc3ced6},
    {"scroll_hover", 0x2c3342, 0xa3b4bf},
    {"crumb_text", 0x1f232e, 0x6c7f8b},
    {"connected_text", 0xa9b2c7, 0x447000},
    {"empty_state", 0x6a7794, 0x8fa0ab},
    {"accent_secondary", 0xc3c9d6, 0x2c5585},
    {"section_band", 0x2c3342, 0xdfe6eb},
    {"log_strip", 0x2c3342, 0xdfe6eb},
    {"log_text", 0xc3c9d6, 0x7e8f9a},
    {"selection_edge", 0x2c3342, 0x2fa5ff},
    {"scrim", 0x000000, 0x1a1a18},
    {"chart_full_speed", 0x13b6bf, 0x00b8f0},
    {"chart_loss", 0x0284ff, 0xff9d00},
    {"input_underline", 0xc3c9d6, 0xa3b4bf},
    {"input_focus", 0x24bea2, 0x2fa5ff},
    {"primary_button_bg", 0x15181f, 0x3e4f5c},
    {"primary_button_fg", 0xc3c9d6, 0xffffff},
    {"primary_button_border", 0x2c3342, 0x3e4f5c},
    {"interaction", 0x24bea2, 0x2fa5ff},
    {"interaction_subtle", 0x000000, 0xeaf6ff},
    {"chrome_strip", 0x1f232e, 0x2b353d},
    {"chrome_rule", 0x1f232e, 0x1d212a},
    {"chrome_text", 0xc3c9d6, 0xf5f8fa},
    {"chrome_text_muted", 0x6a7794, 0xa3b4bf},
    {"checked_text", 0x24bea2, 0x2b353d},
    {"border_hover", 0x1f232e, 0xa3b4bf},
    {"status_ok_fill", 0x00ff00, 0x7fd000},
    {"status_warn_fill", 0xffff00, 0xfc7d32},
    {"window_text", 0xc3c9d6, 0x3e4f5c},
    {"menu_text", 0x24bea2, 0x2b353d},
    {"header_rule", 0x6a7794, 0xc3ced6},
    {"tooltip_base", 0x15181f, 0xf5f8fa},
    {"tooltip_text", 0xc3c9d6, 0x2b353d},
    {"dialog_footer", 0x1f232e, 0xf5f8fa},
    {"dialog_footer_rule", 0x1f232e, 0xc3ced6},
    {"route_band", 0x1f232e, 0xdfe6eb},
    {"drop_target_fill", 0x2c3342, 0xffffff},
    {"drop_target_selected", 0x525e7a, 0xeaf6ff},
    {"drop_target_edge", 0x525e7a, 0x2fa5ff},
    {"link_underline", 0xffffff, 0x3e4f5c},
    {"primary_button_hover_bg", 0x15181f, 0x2b353d},
    {"detail_label", 0x525e7a, 0x6c7f8b},
    {"detail_axis", 0x6a7794, 0x7e8f9a},
    {"dialog_footer_button_bg", 0x1f232e, 0xffffff},
};

using ColorTable = std::unordered_map<std::string_view, QRgb>;

// The keys are views into the string literals of kColors, which live as long as the program.
// emplace() keeps the first entry for a repeated name, so a second row with the same name would be
// silently ignored.
ColorTable makeTable(bool light)
{
    ColorTable table;
    for (const NamedColor& c : kColors)
        table.emplace(c.name, light ? c.light : c.dark);
    return table;
}

// Filled during static initialization, so color() must not be called from another source file's
// static initializer, which may run earlier.
const ColorTable kDarkTable = makeTable(false);
const ColorTable kLightTable = makeTable(true);

// Keys are compared exactly: 12 is found here, while 12.5 is not and goes through the general
// formula.
const std::unordered_map<double, double> kFontPointOverrides = {{12, 10.0}, {14, 10.5}, {16, 12.5}};
constexpr double kFontSizeDelta[] = {0.0, 1.5, 2.0};

} // namespace

// The name is converted to a string_view, so it must be a non-null, null-terminated string.
QColor color(const char* name)
{
    const ColorTable& table = currentVariant == Light ? kLightTable : kDarkTable;
    const auto it = table.find(name);
    return QColor::fromRgb(it != table.end() ? it->second : 0);
}

// The delta is added to points for a listed size, but to pixels, before the 0.75 factor, for the
// others. At Medium, 12 gives 10.0 + 1.5 = 11.5; at Large, 20 gives (20 + 2.0) * 0.75 = 16.5.
double scaledFontPoints(double px)
{
    const double delta = kFontSizeDelta[fontSizeIndex];
    const auto it = kFontPointOverrides.find(px);
    if (it != kFontPointOverrides.end())
        return it->second + delta;
    return (px + delta) * 0.75;
}

void loadThemeSettings(const QVariant& variant, const QVariant& fontSize)
{
    bool ok = false;
    // A text value such as "2" converts and selects Large; 7 or a word ends up as Small.
    const int index = fontSize.toInt(&ok);
    // The delta table has three entries: anything else would read past it.
    fontSizeIndex = ok && index >= Small && index <= Large ? index : Small;
    // toInt() yields 0 when the conversion fails, so a missing setting selects Dark, as does any
    // number other than 1.
    currentVariant = variant.toInt() == Light ? Light : Dark;
    // The palette itself is left untouched; clearing the flag marks it as out of date, since the
    // variant may have changed.
    paletteBuilt = false;
}

} // namespace AppTheme
