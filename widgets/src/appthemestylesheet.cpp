/*
 * Expands style-sheet templates for the current variant and font size and keeps the sheets of
 * child widgets up to date. prepareStyleSheet runs the steps in a fixed order: variables become
 * values, image paths move to the light folders in the light variant, and text colours too faint
 * on their background are replaced. applyStyleSheet stores both the template and its expansion on
 * the widget as properties. refreshChildStyleSheets later reads them to expand the template again,
 * unless the widget has been given another sheet meanwhile.
 */
#include "widgets/src/apptheme.h"

#include "widgets/src/contrast.h"

#include <QRegularExpression>
#include <QWidget>

#include <utility>
#include <vector>

namespace AppTheme {

namespace {

// Each size listed here yields one $FONT_SIZE_n variable. A sheet that asks for another, say
// $FONT_SIZE_13, keeps that text unreplaced.
constexpr int kFontSizeVariables[] = {10, 11, 12, 14, 16, 18, 22, 24};

// Names become upper case in a sheet, so ui_1 is written $UI_1. Their order does not matter, since
// the longest match wins. A name left out here can still match a shorter one: without
// border_hover, $BORDER_HOVER would turn into the border colour followed by _HOVER.
constexpr const char* kColorVariables[] = {
    "ui_1", "ui_2", "ui_3", "ui_4", "ui_5", "ui_6", "ui_7", "ui_8", "ui_9", "ui_contrast",
    "on_accent", "sunken", "highlight_text", "highlight", "status_ok", "status_warn",
    "status_error", "accent_1", "accent_2", "accent_3", "accent_4", "accent_5", "border_hover",
    "border", "selected", "field", "transfer_active", "divider", "checked_text", "checked",
    "raised_panel", "header_text", "header_rule", "row_hover", "scroll_hover", "crumb_text",
    "connected_text", "accent_secondary", "section_band", "selection_edge", "log_strip",
    "input_underline", "input_focus", "primary_button_hover_bg", "primary_button_bg",
    "primary_button_fg", "primary_button_border", "interaction_subtle", "interaction",
    "chrome_strip", "chrome_rule", "chrome_text_muted", "chrome_text", "menu_text",
    "tooltip_base", "tooltip_text", "dialog_footer_rule", "dialog_footer_button_bg",
    "dialog_footer", "route_band", "drop_target_fill", "drop_target_selected", "link_underline",
    "cell_muted",
};

// A literal text replacement, so each spelling of a path, quoted or not and with or without the
// leading slash, needs its own row. No row matches the result of another, so a path is not
// rewritten twice.
struct PathRewrite {
    const char* from;
    const char* to;
};

// Light images live in parallel folders; only the two sort arrows have light raster copies.
constexpr PathRewrite kLightPathRewrites[] = {
    {"url(\":/zx/svg/", "url(\":/zx-light/svg/"},
    {"url(\":zx/svg/", "url(\":zx-light/svg/"},
    {"url(:/zx/svg/", "url(:/zx-light/svg/"},
    {"url(:zx/svg/", "url(:zx-light/svg/"},
    {"url(\":/application/", "url(\":/application-light/"},
    {"url(:/application/", "url(:/application-light/"},
    {"url(\":zx/png/sort-", "url(\":zx-light/png/sort-"},
    {"url(\":/zx/png/sort-", "url(\":/zx-light/png/sort-"},
    {"url(:zx/png/sort-", "url(:zx-light/png/sort-"},
    {"url(:/zx/png/sort-", "url(:/zx-light/png/sort-"},
};

// palette(name) in a sheet, for the names a background may use.
QColor paletteColor(const QString& name)
{
    static const std::pair<const char*, QPalette::ColorRole> kRoles[] = {
        {"window", QPalette::Window},     {"base", QPalette::Base},         {"alternate-base", QPalette::AlternateBase},
        {"button", QPalette::Button},     {"dark", QPalette::Dark},         {"mid", QPalette::Mid},
        {"light", QPalette::Light},       {"shadow", QPalette::Shadow},     {"highlight", QPalette::Highlight},
        {"midlight", QPalette::Midlight}, {"tooltip-base", QPalette::ToolTipBase},
    };
    // The palette may not have been built yet when the first sheet is expanded.
    buildPalette();
    for (const auto& [key, role] : kRoles) {
        if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return palette.color(QPalette::Active, role);
    }
    // An unknown name gives an invalid colour, which readableRules skips.
    return {};
}

// A rule that names both its text colour and its background keeps its text readable on it: the
// colour becomes the nearest shade that reads. In the base sheet a rule without a background of
// its own is read on the window and on the base colour, where its widgets sit. Disabled states
// too, as in the palette: a disabled control may still tell a state.
QString readableRules(const QString& sheet, bool baseSheet)
{
    static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{([^{}]*)\\}"));
    // The lookbehind keeps out border-color, background-color and selection-color. Only six-digit
    // hex colours are found, so a rule using palette(text) is left alone; buildPalette has already
    // fitted that role.
    static const QRegularExpression text(QStringLiteral("(?<![-\\w])color\\s*:\\s*(#[0-9a-fA-F]{6})"));
    static const QRegularExpression background(
        QStringLiteral("background(?:-color)?\\s*:\\s*(?:(#[0-9a-fA-F]{6})|palette\\(([\\w-]+)\\))"));
    QString out;
    qsizetype done = 0;
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString body = match.captured(2);
        const QRegularExpressionMatch colour = text.match(body);
        if (!colour.hasMatch())
            continue;
        std::vector<QColor> behind;
        const QRegularExpressionMatch own = background.match(body);
        if (own.hasMatch())
            behind.push_back(own.capturedLength(1) > 0 ? QColor(own.captured(1)) : paletteColor(own.captured(2)));
        else if (baseSheet && !body.contains(QLatin1String("background")))
            behind = {paletteColor(QStringLiteral("window")), paletteColor(QStringLiteral("base"))};
        QColor readable(colour.captured(1));
        // With two backgrounds the second fit starts from the shade the first one gave.
        for (const QColor& back : behind) {
            if (back.isValid())
                readable = contrast::readableOn(readable, back);
        }
        if (readable == QColor(colour.captured(1)))
            continue;
        // The colour's position is relative to the rule body, so the body's start is added. In
        // QLabel{color:#777777} the body starts at 7 and the colour at 6 within it, so at is 13
        // and done becomes 20, the closing brace.
        const qsizetype at = match.capturedStart(2) + colour.capturedStart(1);
        out += sheet.mid(done, at - done) + readable.name();
        done = at + colour.capturedLength(1);
    }
    return done == 0 ? sheet : out + sheet.mid(done);
}

using Variables = std::vector<std::pair<QString, QString>>;

// What each $NAME of a sheet stands for in the current variant and font size.
Variables sheetVariables()
{
    Variables variables;
    for (int px : kFontSizeVariables) {
        // The value is a whole declaration, not just a number, so a sheet writes $FONT_SIZE_12; on
        // its own.
        variables.emplace_back(QStringLiteral("FONT_SIZE_%1").arg(px),
                               QStringLiteral("font-size: %1pt").arg(scaledFontPoints(px), 0, 'f', 2));
    }
    // QColor::name() gives #rrggbb, the form readableRules searches for; any alpha is dropped.
    for (const char* name : kColorVariables)
        variables.emplace_back(QString::fromLatin1(name).toUpper(), color(name).name());
    variables.emplace_back(QStringLiteral("DROP_TARGET_BORDER"),
                           currentVariant == Light ? QStringLiteral("2px solid ") + color("interaction").name()
                                                   : QStringLiteral("2px dashed ") + color("ui_4").name());
    variables.emplace_back(QStringLiteral("BUTTON_PRESSED_BG"),
                           color(currentVariant == Light ? "interaction_subtle" : "checked").name());
    variables.emplace_back(QStringLiteral("FONT_WEIGHT_HEADER"), QStringLiteral("font-weight: 500"));
    variables.emplace_back(QStringLiteral("FONT_WEIGHT_NORMAL"), QStringLiteral("font-weight: 500"));
    return variables;
}

// Each $NAME replaced in one pass over the sheet, by the longest name that matches there (the
// base sheet is long and has some eighty names); a '$' that starts no name stays.
QString substituteVariables(const QString& sheet, const Variables& variables)
{
    QString out;
    qsizetype done = 0;
    for (qsizetype at = sheet.indexOf(QLatin1Char('$')); at >= 0; at = sheet.indexOf(QLatin1Char('$'), at + 1)) {
        const QStringView rest = QStringView(sheet).mid(at + 1);
        const Variables::value_type* longest = nullptr;
        // HIGHLIGHT also matches at the start of $HIGHLIGHT_TEXT, so every name is tried and the
        // longest kept.
        for (const auto& variable : variables) {
            if (rest.startsWith(variable.first) && (!longest || variable.first.size() > longest->first.size()))
                longest = &variable;
        }
        if (!longest)
            continue;
        out += QStringView(sheet).mid(done, at - done);
        out += longest->second;
        done = at + 1 + longest->first.size();
        // The loop searches on from at + 1, which is then the first character after the name. For
        // a $UI_2 at position 10, done is 15 and at is 14. Inserted values are not searched, as
        // they go to out and not to sheet.
        at = done - 1;
    }
    if (done == 0)
        return sheet;
    out += QStringView(sheet).mid(done);
    return out;
}

// Names of the dynamic properties that hold a widget's template and the sheet last made from it.
const char kStyleTemplate[] = "zxStyleTemplate";
const char kStyleApplied[] = "zxStyleApplied";

} // namespace

QString prepareStyleSheet(const QString& styleTemplate)
{
    // Variables go first because readableRules can judge only the hex colours they leave behind.
    QString sheet = substituteVariables(styleTemplate, sheetVariables());
    if (currentVariant == Light) {
        for (const PathRewrite& rewrite : kLightPathRewrites)
            sheet.replace(QLatin1String(rewrite.from), QLatin1String(rewrite.to));
    }
    // The unexpanded template is compared, and as a whole: a longer sheet that merely begins with
    // the base sheet does not count.
    const bool baseSheet = styleTemplate.size() == baseStyleSheet.size() && styleTemplate == baseStyleSheet;
    return readableRules(sheet, baseSheet);
}

void applyStyleSheet(QWidget* widget, const QString& styleTemplate)
{
    const QString sheet = prepareStyleSheet(styleTemplate);
    widget->setProperty(kStyleTemplate, styleTemplate);
    widget->setProperty(kStyleApplied, sheet);
    widget->setStyleSheet(sheet);
}

void refreshChildStyleSheets(QWidget* window)
{
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // findChildren also returns dialogs and other windows parented below this one; they and
        // their sheets are left out here.
        if (child->isWindow())
            continue;
        const QVariant styleTemplate = child->property(kStyleTemplate);
        if (!styleTemplate.isValid())
            continue;
        const QString applied = child->property(kStyleApplied).toString();
        if (child->styleSheet() != applied) {
            // Someone replaced the sheet since: it is theirs now.
            child->setProperty(kStyleTemplate, QVariant());
            // Setting an invalid QVariant removes a dynamic property, so later refreshes pass this
            // widget by until applyStyleSheet is called on it again.
            child->setProperty(kStyleApplied, QVariant());
            continue;
        }
        const QString sheet = prepareStyleSheet(styleTemplate.toString());
        // Setting a sheet makes Qt restyle the widget and its children, so an unchanged one is not
        // set again.
        if (sheet != applied) {
            child->setProperty(kStyleApplied, sheet);
            child->setStyleSheet(sheet);
        }
    }
}

} // namespace AppTheme
