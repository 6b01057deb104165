/*
 * Paints the theme's edge markers and gives widgets the primary look, a dynamic property that the
 * style sheet selects on. setPrimaryStyle marks the widget at once and again at each themeChanged,
 * because the mark is true only in the light variant.
 */
#include "widgets/src/apptheme.h"

#include "widgets/src/application.h"

#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace AppTheme {

namespace {

void markPrimary(QWidget* widget)
{
    widget->setProperty("primaryStyle", currentVariant == Light);
    // Changing a dynamic property does not make Qt evaluate the sheet again; polishing anew lets
    // rules such as QPushButton[primaryStyle="true"] start or stop matching.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

void drawEdgeBar(QPainter* painter, const QRect& rect, bool flag, const char* colorName)
{
    if (!flag)
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(color(colorName));
    // Three pixels wide: QRect's right edge is inclusive.
    painter->drawRect(QRect(QPoint(rect.left(), rect.top()), QPoint(rect.left() + 2, rect.bottom())));
    painter->restore();
}

void drawSelectionEdge(QPainter* painter, const QRect& rect, bool selected)
{
    drawEdgeBar(painter, rect, selected, "selection_edge");
}

void setPrimaryStyle(QWidget* widget)
{
    if (!widget)
        return;
    markPrimary(widget);
    auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance());
    if (!app)
        return;
    QPointer<QWidget> guard(widget);
    // With the widget as context object, the connection ends when the widget is destroyed.
    QObject::connect(app, &zx::Application::themeChanged, widget, [guard](AppTheme::Variant) {
        if (guard)
            markPrimary(guard);
    });
}

} // namespace AppTheme
