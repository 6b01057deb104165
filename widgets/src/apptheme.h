#pragma once

#include "widgets/theme/themecolors.h"
#include "widgets/theme/themeicons.h"

#include <QString>

class QPainter;
class QRect;
class QWidget;

// The theme of the widget library: the palette the named colours imply, style-sheet templates and
// the painting helpers. The colours and icons themselves need no widget and live in widgets/theme/.
// Everything here belongs to the GUI thread.
namespace AppTheme {

// The template every top-level window's sheet starts with.
extern const QString baseStyleSheet;

void buildPalette();

QString prepareStyleSheet(const QString& styleTemplate);
void applyStyleSheet(QWidget* widget, const QString& styleTemplate);
void refreshChildStyleSheets(QWidget* window);

void drawEdgeBar(QPainter* painter, const QRect& rect, bool flag, const char* colorName);
void drawSelectionEdge(QPainter* painter, const QRect& rect, bool selected);
void setPrimaryStyle(QWidget* widget);

} // namespace AppTheme
