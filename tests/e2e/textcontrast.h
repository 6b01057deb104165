#pragma once

#include <QImage>
#include <QString>

#include <vector>

class QWidget;

namespace e2e {

// How well the texts a window shows read in a picture of it: for every text of a label, button,
// field, list cell and header section, the contrast of its glyphs against what is behind them, as
// measured in the picture itself (the background is the commonest colour of the text's box, the
// text the colour furthest from it that enough pixels have).
struct TextContrast {
    QString where; // class and object name of the widget
    QString text;
    double ratio = 21.0;
};

std::vector<TextContrast> measureTextContrast(QWidget* window, const QImage& picture);

// The ratio of the glyphs in the box of the picture against its commonest colour; 21 when the box
// shows a single colour only (nothing drawn to measure).
double glyphContrast(const QImage& picture, const QRect& box);

} // namespace e2e
