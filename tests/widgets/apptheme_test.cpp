/*
 * Checks the theme's colours, font sizes, stored settings and palette, and the contrast helpers
 * behind its readable text. The AppTheme tests write its static members directly, so each holds a
 * ThemeStateGuard that puts them back. A palette test sets the variant, clears paletteBuilt and
 * calls buildPalette(), in that order, since a palette already built is left alone. For style
 * sheets, textRules() splits the expanded sheet into rules and sheetColour() turns their values
 * into colours, using the palette built just before. The last test needs no theme state.
 */
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <vector>

namespace {

// Restores the variant and font size a test changed.
class ThemeStateGuard {
public:
    // The flag has to be cleared after the variant is restored and before the rebuild; otherwise
    // buildPalette() would keep the palette the test left behind.
    ~ThemeStateGuard()
    {
        AppTheme::currentVariant = mVariant;
        AppTheme::fontSizeIndex = mFontSize;
        AppTheme::paletteBuilt = false;
        AppTheme::buildPalette();
    }

private:
    // Both members copy the state at construction, so a guard must be declared before the test
    // changes anything.
    AppTheme::Variant mVariant = AppTheme::currentVariant;
    int mFontSize = AppTheme::fontSizeIndex;
};

// Names are matched in lower case; an unknown, empty or upper-case name gives opaque black. As
// black is also the answer for an unknown name, "scrim" is told apart from one by its light value,
// #1a1a18.
TEST(AppThemeColor, NamedColoursOfBothVariants)
{
    ThemeStateGuard guard;
    struct Case {
        const char* name;
        const char* dark;
        const char* light;
    };
    const Case cases[] = {
        {"interaction", "#24bea2", "#2fa5ff"},
        {"ui_1", "#dfe2eb", "#2b353d"},
        {"highlight_text", "#c3c9d6", "#ffffff"},
        {"status_ok_fill", "#00ff00", "#7fd000"},
        {"dialog_footer_button_bg", "#1f232e", "#ffffff"},
        {"scrim", "#000000", "#1a1a18"},
        {"INTERACTION", "#000000", "#000000"},
        {"no_such_colour", "#000000", "#000000"},
        {"", "#000000", "#000000"},
    };
    for (const Case& c : cases) {
        AppTheme::currentVariant = AppTheme::Dark;
        EXPECT_EQ(AppTheme::color(c.name).name(), c.dark) << c.name;
        // name() leaves the alpha out, so a translucent colour would slip through the comparison
        // above.
        EXPECT_EQ(AppTheme::color(c.name).alpha(), 255) << c.name;
        AppTheme::currentVariant = AppTheme::Light;
        EXPECT_EQ(AppTheme::color(c.name).name(), c.light) << c.name;
        EXPECT_EQ(AppTheme::color(c.name).alpha(), 255) << c.name;
    }
}

TEST(AppThemeFont, ScaledPointsForEveryIndex)
{
    ThemeStateGuard guard;
    struct Case {
        double px;
        double points[3];
    };
    const Case cases[] = {
        {10, {7.5, 8.625, 9.0}},   {11, {8.25, 9.375, 9.75}},   {12, {10.0, 11.5, 12.0}},
        {13, {9.75, 10.875, 11.25}}, {14, {10.5, 12.0, 12.5}},  {16, {12.5, 14.0, 14.5}},
        {18, {13.5, 14.625, 15.0}}, {22, {16.5, 17.625, 18.0}}, {24, {18.0, 19.125, 19.5}},
    };
    for (const Case& c : cases) {
        for (int index = 0; index < 3; ++index) {
            AppTheme::fontSizeIndex = index;
            EXPECT_DOUBLE_EQ(AppTheme::scaledFontPoints(c.px), c.points[index])
                << c.px << " px at index " << index;
        }
    }
}

TEST(AppThemeSettings, VariantAndFontSizeFromStoredValues)
{
    ThemeStateGuard guard;
    struct Case {
        QVariant variant;
        QVariant fontSize;
        AppTheme::Variant expectedVariant;
        int expectedFontSize;
    };
    // The value 1 means light, as a number or as text; 2, a missing value or text that is no
    // number falls back to dark. Font size indexes from 0 to 2 are kept.
    const Case cases[] = {
        {QVariant(), QVariant(), AppTheme::Dark, 0},
        {QVariant("1"), QVariant("2"), AppTheme::Light, 2},
        {QVariant(2), QVariant(1), AppTheme::Dark, 1},
        {QVariant("light"), QVariant("big"), AppTheme::Dark, 0},
        // An index outside the table starts at Small instead of reading past the deltas.
        {QVariant(1), QVariant(3), AppTheme::Light, 0},
        {QVariant(1), QVariant(-1), AppTheme::Light, 0},
        {QVariant(0), QVariant(1000000), AppTheme::Dark, 0},
    };
    for (const Case& c : cases) {
        // Set to true first, so that finding it false afterwards proves that loading the settings
        // asks for a new palette.
        AppTheme::paletteBuilt = true;
        AppTheme::loadThemeSettings(c.variant, c.fontSize);
        EXPECT_EQ(AppTheme::currentVariant, c.expectedVariant) << c.variant.toString().toStdString();
        EXPECT_EQ(AppTheme::fontSizeIndex, c.expectedFontSize) << c.fontSize.toString().toStdString();
        EXPECT_FALSE(AppTheme::paletteBuilt);
        // 12 px gives 10, 11.5 or 12 points, so a smaller result would mean that the index had
        // left the table.
        EXPECT_GE(AppTheme::scaledFontPoints(12), 10.0);
    }
}

TEST(AppThemePalette, RolesFollowTheVariant)
{
    ThemeStateGuard guard;
    AppTheme::currentVariant = AppTheme::Light;
    AppTheme::paletteBuilt = false;
    AppTheme::buildPalette();
    const QPalette& p = AppTheme::palette;
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text).name(), "#2b353d");
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Text).name(), "#2b353d");
    // Disabled text is a readable shade of its colour (#c3ced6 is too pale on the base).
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::Text).name(), "#c3ced6");
    // Ratios are compared within the disabled group, as its base colour may differ from the active
    // one.
    EXPECT_GE(contrast::ratio(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Disabled, QPalette::Base)),
              4.5);
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window).name(), "#f5f8fa");
    EXPECT_EQ(p.color(QPalette::Active, QPalette::NoRole).name(), "#ff00ff");
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Mid).name(), "#dfe6eb");

    // Built already: a variant change without clearing the flag leaves the palette alone.
    AppTheme::currentVariant = AppTheme::Dark;
    AppTheme::buildPalette();
    // Still the light text colour, although the variant is dark by now.
    EXPECT_EQ(AppTheme::palette.color(QPalette::Active, QPalette::Text).name(), "#2b353d");

    // Clearing the flag lets the same call take effect, and the text turns to the dark variant's
    // #c3c9d6.
    AppTheme::paletteBuilt = false;
    AppTheme::buildPalette();
    EXPECT_EQ(AppTheme::palette.color(QPalette::Active, QPalette::Text).name(), "#c3c9d6");
    EXPECT_GE(contrast::ratio(AppTheme::palette.color(QPalette::Disabled, QPalette::Text),
                              AppTheme::palette.color(QPalette::Disabled, QPalette::Base)),
              4.5);
    EXPECT_EQ(AppTheme::palette.color(QPalette::Active, QPalette::Shadow).name(), "#1f232e");
}

// The text of a sheet's rule and the background the rule paints it on, resolved as drawn.
struct SheetText {
    // Serves to recognise a rule and to name it in a failure message; the ratio depends on the two
    // colours alone.
    QString selector;
    QColor text;
    QColor background;
};

// Understands "#rrggbb" and "palette(role)" for the roles listed, read from the active group.
// Other values, such as "transparent", give an invalid colour, which textRules() leaves out.
QColor sheetColour(const QString& value)
{
    static const std::pair<const char*, QPalette::ColorRole> kRoles[] = {
        {"window", QPalette::Window}, {"base", QPalette::Base},     {"button", QPalette::Button},
        {"dark", QPalette::Dark},     {"mid", QPalette::Mid},       {"light", QPalette::Light},
        {"shadow", QPalette::Shadow}, {"highlight", QPalette::Highlight}, {"text", QPalette::Text},
        {"window-text", QPalette::WindowText}, {"button-text", QPalette::ButtonText},
    };
    if (value.startsWith(QLatin1Char('#')))
        return QColor(value);
    for (const auto& [name, role] : kRoles) {
        // The whole value is compared, so "palette(window-text)" is not mistaken for
        // "palette(window)".
        if (value == QStringLiteral("palette(%1)").arg(QLatin1String(name)))
            return AppTheme::palette.color(QPalette::Active, role);
    }
    return {};
}

// Every rule of the expanded sheet (disabled states too) that names a text colour, with the background it
// names; in the base sheet a rule without one is read on the window and on the base colour.
std::vector<SheetText> textRules(const QString& sheet, bool baseSheet)
{
    // Takes what stands before a brace as the selector and what is inside as the body; it relies
    // on rules not being nested.
    static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{([^{}]*)\\}"));
    // The look-behind keeps "background-color:" and "selection-color:" from being read as a text
    // colour. The closing semicolon is part of the match, so a last declaration without one is not
    // seen.
    static const QRegularExpression text(QStringLiteral("(?<![-\\w])color\\s*:\\s*([^;]+);"));
    // Captures the full value up to the semicolon, so a shorthand that holds more than a colour
    // does not resolve.
    static const QRegularExpression background(QStringLiteral("background(?:-color)?\\s*:\\s*([^;]+);"));
    std::vector<SheetText> found;
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString selector = match.captured(1).trimmed();
        const QRegularExpressionMatch c = text.match(match.captured(2));
        const QRegularExpressionMatch b = background.match(match.captured(2));
        if (!c.hasMatch())
            continue;
        const QColor foreground = sheetColour(c.captured(1).trimmed());
        // Ends up with one entry if the rule names a background, two for a base sheet rule without
        // one, and none for such a rule in a page's sheet, which is then skipped.
        std::vector<QColor> behind;
        if (b.hasMatch())
            behind.push_back(sheetColour(b.captured(1).trimmed()));
        else if (baseSheet)
            behind = {sheetColour("palette(window)"), sheetColour("palette(base)")};
        for (const QColor& back : behind) {
            if (foreground.isValid() && back.isValid())
                found.push_back({selector, foreground, back});
        }
    }
    return found;
}

// Every text role reads at 4.5:1 on its background in both variants, disabled ones too (they may
// tell a state): the palette's text roles,
// and the base sheet's rules together with a faint rule of a page's own sheet.
TEST(ReadableText, PaletteAndStyleSheetsInBothVariants)
{
    ThemeStateGuard guard;
    // Names its background as well, because a page rule without one would not be checked.
    const QString pageSheet = QStringLiteral("QLabel#faint { color: $UI_5; background-color: $UI_8; }");
    for (const AppTheme::Variant variant : {AppTheme::Dark, AppTheme::Light}) {
        SCOPED_TRACE(variant == AppTheme::Dark ? "dark" : "light");
        AppTheme::currentVariant = variant;
        AppTheme::paletteBuilt = false;
        // Has to come before the sheets are read: their palette(...) values are looked up in this
        // palette.
        AppTheme::buildPalette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (const AppTheme::TextRole& pair : AppTheme::kTextRoles) {
                const QColor text = AppTheme::palette.color(group, pair.text);
                const QColor background = AppTheme::palette.color(group, pair.background);
                EXPECT_GE(contrast::ratio(text, background), 4.5)
                    << "role " << int(pair.text) << " on " << int(pair.background) << ": "
                    << text.name().toStdString() << " on " << background.name().toStdString();
            }
        }
        // Expanding the $ names depends on the current variant, so it is done inside the loop.
        std::vector<SheetText> rules = textRules(AppTheme::prepareStyleSheet(AppTheme::baseStyleSheet), true);
        // Guards the parsing itself: if the patterns stopped matching, the loop below would pass
        // without checking much.
        EXPECT_GT(rules.size(), 40u);
        for (const SheetText& r : textRules(AppTheme::prepareStyleSheet(pageSheet), false))
            rules.push_back(r);
        bool pageRuleSeen = false;
        for (const SheetText& r : rules) {
            // Shows that the page's rule came through both the parsing and the colour lookup.
            pageRuleSeen = pageRuleSeen || r.selector == QLatin1String("QLabel#faint");
            EXPECT_GE(contrast::ratio(r.text, r.background), 4.5)
                << r.selector.toStdString() << ": " << r.text.name().toStdString() << " on "
                << r.background.name().toStdString();
        }
        EXPECT_TRUE(pageRuleSeen);
        // A panel's disabled "Connected" button still tells its state.
        const QColor connected = AppTheme::color("connected_text");
        // The colour is set against the disabled group's backgrounds, since that is the state the
        // button is in.
        for (const QPalette::ColorRole behind : {QPalette::Window, QPalette::Button})
            EXPECT_GE(contrast::ratio(connected, AppTheme::palette.color(QPalette::Disabled, behind)), 4.5)
                << "\"Connected\" on role " << int(behind);
    }
}

} // namespace

// The ratio runs from 1 for equal colours to 21 for black on white. The red on the light page
// reaches 4.28, just under 4.5, so the first case below has to change it.
TEST(Contrast, RatiosAndReadableShades)
{
    EXPECT_NEAR(contrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast::ratio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
    EXPECT_NEAR(contrast::ratio(QColor("#e22b24"), QColor("#f5f8fa")), 4.28, 0.01);

    struct Case {
        const char* colour;
        const char* background;
        double minimum;
    };
    // Each pair starts below its minimum; a pair that already passed would come back unchanged and
    // fail the inequality check below.
    const Case cases[] = {
        {"#e22b24", "#f5f8fa", 4.5}, // the light red on the light page: darkened
        {"#6a7794", "#1f232e", 4.5}, // muted text on the dark strip: lightened
        {"#e22b24", "#ffffff", 5.0}, // the red behind white text
        {"#3e4f5c", "#2b353d", 3.0}, // nearly invisible
    };
    for (const Case& c : cases) {
        const QColor colour(c.colour);
        const QColor background(c.background);
        const QColor shade = contrast::readableOn(colour, background, c.minimum);
        EXPECT_GE(contrast::ratio(shade, background), c.minimum) << c.colour << " on " << c.background;
        // readableOn() has to move the colour here, and the check after this one allows its hue a
        // small tolerance, as colours are rounded when converted.
        EXPECT_NE(shade, colour) << c.colour;
        // A shade, not another colour: the hue stays.
        EXPECT_NEAR(shade.hslHueF(), colour.hslHueF(), 0.02) << c.colour;
    }
    const QColor readable("#2b353d");
    EXPECT_EQ(contrast::readableOn(readable, Qt::white), readable) << "a colour that reads stays as it is";
}
