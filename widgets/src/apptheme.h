#pragma once

#include "widgets/theme/themecolors.h"
#include "widgets/theme/themeicons.h"

#include <QPalette>
#include <QString>

#include <vector>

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

// The palette's text roles and the background each is read on. buildPalette keeps every pair of
// the active and inactive groups at the text contrast (disabled text is exempt).
struct TextRole {
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};
extern const std::vector<TextRole> kTextRoles;

QString prepareStyleSheet(const QString& styleTemplate);
void applyStyleSheet(QWidget* widget, const QString& styleTemplate);
void refreshChildStyleSheets(QWidget* window);

void drawEdgeBar(QPainter* painter, const QRect& rect, bool flag, const char* colorName);
void drawSelectionEdge(QPainter* painter, const QRect& rect, bool selected);
void setPrimaryStyle(QWidget* widget);

} // namespace AppTheme
