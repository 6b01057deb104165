#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

class QWidget;

// How well what a widget paints (its text or icon) stands out from what is behind it, measured on
// painted images: the page grabbed whole, and the widget painted alone on a transparent image,
// whose opaque pixels say where its glyphs are.
struct PaintedContrast {
    double ratio = 1.0;  // the weakest glyph colour against the background; 1 when nothing shows
    QColor glyph;        // that colour
    QColor background;   // the most common colour around the glyphs
    int glyphPixels = 0; // opaque pixels the widget painted
};

// `part`, in the widget's coordinates, limits the measure (for example to leave out a border or a
// check box's indicator); an empty rectangle measures the whole widget.
PaintedContrast measurePaintedContrast(const QImage& page, QWidget* pageWidget, QWidget* item,
                                       const QRect& part = QRect());
