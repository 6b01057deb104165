#pragma once

#include <QColor>
#include <QMetaType>
#include <QPalette>
#include <QVariant>

// The theme's named colours and font scale: QtGui only, so models can colour their rows without
// linking the widget library. The rest of the theme is in widgets/src/apptheme.h.
// Everything here belongs to the GUI thread.
namespace AppTheme {

enum Variant { Dark = 0, Light = 1 };

enum FontSize { Small = 0, Medium = 1, Large = 2 };

// Process-wide theme state, set at start-up before the application object exists.
extern Variant currentVariant;
extern int fontSizeIndex;
extern QPalette palette;
extern bool paletteBuilt;

// Colour of the current variant; opaque black for an unknown name (names are case-sensitive).
QColor color(const char* name);

// Point size for a pixel size at the current font-size index.
double scaledFontPoints(double px);

// Reads "theme/variant" and "theme/fontSize" as start-up does; an index outside 0..2 becomes Small.
void loadThemeSettings(const QVariant& variant, const QVariant& fontSize);

} // namespace AppTheme

Q_DECLARE_METATYPE(AppTheme::Variant)
