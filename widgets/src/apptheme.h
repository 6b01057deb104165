#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <QVariant>

class QPainter;
class QRect;
class QWidget;

// The theme of the widget library: named colours of the dark and light variants, the palette
// they imply, style-sheet templates, themed icons and the font-size scale.
// Everything here belongs to the GUI thread.
namespace AppTheme {

enum Variant { Dark = 0, Light = 1 };

enum FontSize { Small = 0, Medium = 1, Large = 2 };

// Process-wide theme state, set at start-up before the application object exists.
extern Variant currentVariant;
extern int fontSizeIndex;
extern QPalette palette;
extern bool paletteBuilt;

// The template every top-level window's sheet starts with.
extern const QString baseStyleSheet;

// Colour of the current variant; opaque black for an unknown name (names are case-sensitive).
QColor color(const char* name);

void buildPalette();

// Point size for a pixel size at the current font-size index.
double scaledFontPoints(double px);

// Reads "theme/variant" and "theme/fontSize" as start-up does; an index outside 0..2 becomes Small.
void loadThemeSettings(const QVariant& variant, const QVariant& fontSize);

QString prepareStyleSheet(const QString& styleTemplate);
void applyStyleSheet(QWidget* widget, const QString& styleTemplate);
void refreshChildStyleSheets(QWidget* window);

QString iconPath(const QString& path);
QIcon icon(const QString& path);

void drawEdgeBar(QPainter* painter, const QRect& rect, bool flag, const char* colorName);
void drawSelectionEdge(QPainter* painter, const QRect& rect, bool selected);
void setPrimaryStyle(QWidget* widget);

} // namespace AppTheme

Q_DECLARE_METATYPE(AppTheme::Variant)
