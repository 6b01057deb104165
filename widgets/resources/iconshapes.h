#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

// The line drawings behind the themed icons. Each draws into a 24 x 24 design box with the
// pen and brush colour it is given; the caller scales the painter to the image size.
using ShapePainter = std::function<void(QPainter&, const QColor&)>;

struct IconShape {
    QString name;
    ShapePainter paint;
};

// Icons of the widget library (":/zx/svg/").
std::vector<IconShape> libraryIconShapes();

// Icons of the application (":/application/").
std::vector<IconShape> applicationIconShapes();

// Single-purpose images whose names already say their state (switches, radio buttons, arrows).
struct StateImage {
    QString name;
    int width;
    int height;
    std::function<void(QPainter&, bool light)> paint;
};

std::vector<StateImage> libraryStateImages();
