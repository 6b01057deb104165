/*
 * Checks how AppTheme turns style sheet templates into finished sheets: dollar variables become
 * colours or font declarations, and image paths move to the light folders in the light variant.
 * The variant and the font size are static members of AppTheme, so a test sets them before it
 * expands a template, and the fixture puts them back afterwards. Expected text is built from a
 * list of the variables, then backed by literal colours, so that a wrong colour table cannot
 * confirm itself. The last test covers widgets whose sheets are expanded again after a change of
 * variant.
 */
#include "widgets/src/apptheme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

namespace {

// Dark and Small are the values the tests take for granted at their start. Without the reset, a
// test that ends in Light would change the colours expected by the next one.
class StyleSheetTest : public testing::Test {
protected:
    void TearDown() override
    {
        AppTheme::currentVariant = AppTheme::Dark;
        AppTheme::fontSizeIndex = AppTheme::Small;
    }
};

// A null colorName sends the lookup to fixedValue(); otherwise the expected text is that colour's
// "#rrggbb" name.
struct Variable {
    const char* token;
    const char* colorName; // null for the font sizes and declarations
};

// Every variable of the theme, in the order of its table.
const Variable kVariables[] = {
    {"$FONT_SIZE_10", nullptr}, {"$FONT_SIZE_11", nullptr}, {"$FONT_SIZE_12", nullptr},
    {"$FONT_SIZE_14", nullptr}, {"$FONT_SIZE_16", nullptr}, {"$FONT_SIZE_18", nullptr},
    {"$FONT_SIZE_22", nullptr}, {"$FONT_SIZE_24", nullptr},
    {"$UI_1", "ui_1"}, {"$UI_2", "ui_2"}, {"$UI_3", "ui_3"}, {"$UI_4", "ui_4"}, {"$UI_5", "ui_5"},
    {"$UI_6", "ui_6"}, {"$UI_7", "ui_7"}, {"$UI_8", "ui_8"}, {"$UI_9", "ui_9"},
    {"$UI_CONTRAST", "ui_contrast"}, {"$ON_ACCENT", "on_accent"}, {"$SUNKEN", "sunken"},
    {"$HIGHLIGHT_TEXT", "highlight_text"}, {"$HIGHLIGHT", "highlight"}, {"$STATUS_OK", "status_ok"},
    {"$STATUS_WARN", "status_warn"}, {"$STATUS_ERROR", "status_error"}, {"$ACCENT_1", "accent_1"},
    {"$ACCENT_2", "accent_2"}, {"$ACCENT_3", "accent_3"}, {"$ACCENT_4", "accent_4"},
    {"$ACCENT_5", "accent_5"}, {"$BORDER_HOVER", "border_hover"}, {"$BORDER", "border"},
    {"$SELECTED", "selected"}, {"$FIELD", "field"}, {"$TRANSFER_ACTIVE", "transfer_active"},
    {"$DIVIDER", "divider"}, {"$CHECKED_TEXT", "checked_text"}, {"$CHECKED", "checked"},
    {"$RAISED_PANEL", "raised_panel"}, {"$HEADER_TEXT", "header_text"}, {"$HEADER_RULE", "header_rule"},
    {"$ROW_HOVER", "row_hover"}, {"$SCROLL_HOVER", "scroll_hover"}, {"$CRUMB_TEXT", "crumb_text"},
    {"$CONNECTED_TEXT", "connected_text"}, {"$ACCENT_SECONDARY", "accent_secondary"},
    {"$SECTION_BAND", "section_band"}, {"$SELECTION_EDGE", "selection_edge"},
    {"$LOG_STRIP", "log_strip"}, {"$INPUT_UNDERLINE", "input_underline"},
    {"$INPUT_FOCUS", "input_focus"}, {"$PRIMARY_BUTTON_HOVER_BG", "primary_button_hover_bg"},
    {"$PRIMARY_BUTTON_BG", "primary_button_bg"}, {"$PRIMARY_BUTTON_FG", "primary_button_fg"},
    {"$PRIMARY_BUTTON_BORDER", "primary_button_border"}, {"$INTERACTION_SUBTLE", "interaction_subtle"},
    {"$INTERACTION", "interaction"}, {"$CHROME_STRIP", "chrome_strip"}, {"$CHROME_RULE", "chrome_rule"},
    {"$CHROME_TEXT_MUTED", "chrome_text_muted"}, {"$CHROME_TEXT", "chrome_text"},
    {"$MENU_TEXT", "menu_text"}, {"$TOOLTIP_BASE", "tooltip_base"}, {"$TOOLTIP_TEXT", "tooltip_text"},
    {"$DIALOG_FOOTER_RULE", "dialog_footer_rule"},
    {"$DIALOG_FOOTER_BUTTON_BG", "dialog_footer_button_bg"}, {"$DIALOG_FOOTER", "dialog_footer"},
    {"$ROUTE_BAND", "route_band"}, {"$DROP_TARGET_FILL", "drop_target_fill"},
    {"$DROP_TARGET_SELECTED", "drop_target_selected"}, {"$LINK_UNDERLINE", "link_underline"},
    {"$CELL_MUTED", "cell_muted"},
    {"$DROP_TARGET_BORDER", nullptr}, {"$BUTTON_PRESSED_BG", nullptr},
    {"$FONT_WEIGHT_HEADER", nullptr}, {"$FONT_WEIGHT_NORMAL", nullptr},
};

// Values at font size Small that do not come from the colour table.
QString fixedValue(const QString& token, bool light)
{
    // A size variable stands for a whole declaration, not just a number: "$FONT_SIZE_12" becomes
    // "font-size: 10.00pt". These sizes do not depend on the variant.
    static const std::map<QString, QString> fontSizes = {
        {"$FONT_SIZE_10", "font-size: 7.50pt"},  {"$FONT_SIZE_11", "font-size: 8.25pt"},
        {"$FONT_SIZE_12", "font-size: 10.00pt"}, {"$FONT_SIZE_14", "font-size: 10.50pt"},
        {"$FONT_SIZE_16", "font-size: 12.50pt"}, {"$FONT_SIZE_18", "font-size: 13.50pt"},
        {"$FONT_SIZE_22", "font-size: 16.50pt"}, {"$FONT_SIZE_24", "font-size: 18.00pt"},
    };
    if (fontSizes.count(token))
        return fontSizes.at(token);
    if (token == "$DROP_TARGET_BORDER")
        return light ? "2px solid #2fa5ff" : "2px dashed #525e7a";
    if (token == "$BUTTON_PRESSED_BG")
        return light ? "#eaf6ff" : "#2c3342";
    // Both font weight variables end up here, and so would a new variable without a colour name,
    // which therefore needs its own case above if its value differs.
    return "font-weight: 500";
}

// Every form of the image paths that the light variant takes from its own folders, and forms
// that must stay as they are.
const char kImagePaths[] =
    "a { image: url(\":/zx/svg/up\"); }\n"
    "b { image: url(:/zx/svg/up); }\n"
    "c { image: url(\":zx/svg/close\"); }\n"
    "d { image: url(:zx/svg/close); }\n"
    "e { image: url(\":/application/logo.svg\"); }\n"
    "f { image: url(:/application/logo.svg); }\n"
    "g { image: url(\":zx/png/sort-descending.png\"); }\n"
    "h { image: url(\":/zx/png/sort-ascending.png\"); }\n"
    "i { image: url(:zx/png/sort-ascending.png); }\n"
    "j { image: url(:/zx/png/sort-descending.png); }\n"
    "k { image: url(\":zx/png/other.png\"); }\n"
    "l { image: url( \":/zx/svg/up\"); }\n"
    "m { qproperty-text: \":/zx/svg/up\"; }\n";

TEST_F(StyleSheetTest, EveryVariableInBothVariants)
{
    // Puts each token into a rule of its own, so the expected sheet can be built the same way and
    // compared as a whole. The result need not be valid CSS, as in "x { v: font-size: 7.50pt; }",
    // because only the text is compared.
    QString styleTemplate;
    for (const Variable& v : kVariables)
        styleTemplate += QStringLiteral("x { v: %1; }\n").arg(v.token);
    // Pins the length of the list, so that a row lost in an edit fails here and does not quietly
    // go untested.
    ASSERT_EQ(std::size(kVariables), 76u);

    for (bool light : {false, true}) {
        AppTheme::currentVariant = light ? AppTheme::Light : AppTheme::Dark;
        QString expected;
        for (const Variable& v : kVariables) {
            const QString value = v.colorName ? AppTheme::color(v.colorName).name()
                                              : fixedValue(v.token, light);
            expected += QStringLiteral("x { v: %1; }\n").arg(value);
        }
        const QString sheet = AppTheme::prepareStyleSheet(styleTemplate);
        // Converted to std::string so that a failure prints readable text.
        EXPECT_EQ(sheet.toStdString(), expected.toStdString()) << (light ? "Light" : "Dark");
        EXPECT_FALSE(sheet.contains('$'));

        const QString images = AppTheme::prepareStyleSheet(kImagePaths);
        // Rules a to j each hold one path that moves, which makes ten. The other three must stay:
        // k names a different PNG, l has a space before the quote, and m is not a url().
        EXPECT_EQ(images.count("-light/"), light ? 10 : 0);
        EXPECT_TRUE(images.contains("k { image: url(\":zx/png/other.png\"); }"));
        EXPECT_TRUE(images.contains("l { image: url( \":/zx/svg/up\"); }"));
        EXPECT_TRUE(images.contains("m { qproperty-text: \":/zx/svg/up\"; }"));
    }
    // Spot checks against the colour tables as written down, including the longer-name-first rule.
    AppTheme::currentVariant = AppTheme::Light;
    // If $HIGHLIGHT were replaced before $HIGHLIGHT_TEXT, the first word would turn into
    // "#3e4f5c_TEXT". The same holds for $CHROME_TEXT and $CHROME_TEXT_MUTED.
    EXPECT_EQ(AppTheme::prepareStyleSheet("$HIGHLIGHT_TEXT $HIGHLIGHT $CHROME_TEXT_MUTED"),
              "#ffffff #3e4f5c #a3b4bf");
    EXPECT_EQ(AppTheme::prepareStyleSheet("url(\":zx/png/sort-descending.png\")"),
              "url(\":zx-light/png/sort-descending.png\")");
    EXPECT_EQ(AppTheme::prepareStyleSheet("url(:/zx/svg/up)"), "url(:/zx-light/svg/up)");
    AppTheme::currentVariant = AppTheme::Dark;
    // All three colours are equal in the dark variant, so what this catches is a leftover ending
    // such as "#1f232e_BUTTON_BG".
    EXPECT_EQ(AppTheme::prepareStyleSheet("$DIALOG_FOOTER_BUTTON_BG $DIALOG_FOOTER_RULE $DIALOG_FOOTER"),
              "#1f232e #1f232e #1f232e");
    EXPECT_EQ(AppTheme::prepareStyleSheet("url(:/zx/svg/up)"), "url(:/zx/svg/up)");
    // A '$' that starts no name is left as it is, also next to one that does.
    EXPECT_EQ(AppTheme::prepareStyleSheet("a { b: $NOT_A_NAME; c: 5$; d: $$UI_1; }"),
              "a { b: $NOT_A_NAME; c: 5$; d: $" + AppTheme::color("ui_1").name() + "; }");
}

TEST_F(StyleSheetTest, TextOutsideTheVariablesStays)
{
    EXPECT_EQ(AppTheme::prepareStyleSheet("QLabel { color: red; }"), "QLabel { color: red; }");
    // No look-ahead: the status colour is followed by the rest of the word.
    EXPECT_EQ(AppTheme::prepareStyleSheet("$STATUS_OK_FILL"), "#00ff00_FILL");
    // Names are matched with their case, so the lower-case form is not a variable.
    EXPECT_EQ(AppTheme::prepareStyleSheet("$ui_1 $UNKNOWN"), "$ui_1 $UNKNOWN");
    // The size index is read at each expansion: the same token gives 10.00pt at Small and 11.50pt
    // at Medium.
    AppTheme::fontSizeIndex = AppTheme::Medium;
    EXPECT_EQ(AppTheme::prepareStyleSheet("$FONT_SIZE_12"), "font-size: 11.50pt");
}

// Runs the real base sheet through both variants. A leftover dollar sign would mean a misspelt or
// unknown variable, and unequal brace counts a damaged rule.
TEST_F(StyleSheetTest, BaseSheetExpandsCompletely)
{
    for (AppTheme::Variant variant : {AppTheme::Dark, AppTheme::Light}) {
        AppTheme::currentVariant = variant;
        const QString sheet = AppTheme::prepareStyleSheet(AppTheme::baseStyleSheet);
        EXPECT_FALSE(sheet.contains('$'));
        // The universal rule is the same in both variants, since neither font weight nor size
        // depends on them.
        EXPECT_TRUE(sheet.contains("* { font-family: Roboto; font-weight: 500; font-size: 10.00pt; }"));
        EXPECT_EQ(sheet.count('{'), sheet.count('}'));
        // The light switch image must appear in the light variant and be absent from the dark one,
        // so the two booleans are compared with each other.
        EXPECT_EQ(sheet.contains(":zx-light/svg/switch-on"), variant == AppTheme::Light);
    }
}

// Covers three kinds of child: one that still has the sheet AppTheme gave it, one whose sheet was
// replaced later, and one that AppTheme never touched. Only the first may change when the variant
// does. The window owns the labels and deletes them.
TEST_F(StyleSheetTest, RefreshKeepsSheetsThatOthersReplaced)
{
    QWidget window;
    auto* themed = new QLabel(&window);
    auto* replaced = new QLabel(&window);
    auto* plain = new QLabel(&window);
    AppTheme::applyStyleSheet(themed, "QLabel { color: $INTERACTION; }");
    AppTheme::applyStyleSheet(replaced, "QLabel { color: $INTERACTION; }");
    EXPECT_EQ(themed->styleSheet(), "QLabel { color: #24bea2; }");
    // The template is kept on the widget as a dynamic property. The expanded sheet has lost its
    // variable names, so it could not be expanded again for another variant.
    EXPECT_EQ(themed->property("zxStyleTemplate").toString(), "QLabel { color: $INTERACTION; }");
    // From here on this label's sheet differs from the one recorded in zxStyleApplied.
    replaced->setStyleSheet("QLabel { color: green; }");
    plain->setStyleSheet("QLabel { color: blue; }");

    AppTheme::currentVariant = AppTheme::Light;
    AppTheme::refreshChildStyleSheets(&window);

    // $INTERACTION is expanded anew from the stored template, from #24bea2 in Dark to #2fa5ff in
    // Light, and the record of the applied sheet follows.
    EXPECT_EQ(themed->styleSheet(), "QLabel { color: #2fa5ff; }");
    EXPECT_EQ(themed->property("zxStyleApplied").toString(), "QLabel { color: #2fa5ff; }");
    EXPECT_EQ(replaced->styleSheet(), "QLabel { color: green; }");
    // Both records are dropped along with the claim on the sheet, so a later refresh finds no
    // template to apply to this label.
    EXPECT_FALSE(replaced->property("zxStyleTemplate").isValid());
    EXPECT_FALSE(replaced->property("zxStyleApplied").isValid());
    EXPECT_EQ(plain->styleSheet(), "QLabel { color: blue; }");
}

} // namespace
