/*
 * Builds the tables that pair image names with closures which draw them as vector shapes through
 * QPainter. Nothing is painted while a table is built; the drawing happens when a caller runs an
 * entry's closure on its own painter. The helpers share that painter's pen and brush as their
 * state: outline() switches to stroking, filled() to filling, and the mode holds until the other
 * is called, so the order of calls inside a closure matters. Icon shapes work in 24 x 24 units and
 * take a colour, while state images have their own size and get a light flag.
 */
#include "iconshapes.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The width is in design units and scales with the painter. The stroke is centred on the path, so
// the default of 2 reaches 1 unit beyond the coordinates on either side. Clearing the brush keeps
// closed shapes hollow.
void outline(QPainter& p, const QColor& c, double width = 2.0)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// With no pen a shape ends exactly at its geometry, but drawLine() and drawPolyline() then paint
// nothing. Code that strokes after this has to call outline() first.
void filled(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

// The polyline stays open, so the side of the tip decides the direction: (10,7), (15,12), (10,17)
// points right.
void chevron(QPainter& p, const QColor& c, QPointF a, QPointF tip, QPointF b)
{
    outline(p, c);
    p.drawPolyline(QPolygonF({a, tip, b}));
}

// The inset is the distance from the edges of the 24-unit box: 6 gives diagonals between (6,6) and
// (18,18) and between (18,6) and (6,18).
void cross(QPainter& p, const QColor& c, double inset)
{
    outline(p, c);
    p.drawLine(QPointF(inset, inset), QPointF(24 - inset, 24 - inset));
    p.drawLine(QPointF(24 - inset, inset), QPointF(inset, 24 - inset));
}

void folderOutline(QPainter& p, const QColor& c)
{
    outline(p, c);
    QPainterPath path;
    path.moveTo(3, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8.5);
    path.lineTo(21, 8.5);
    path.lineTo(21, 19);
    path.lineTo(3, 19);
    path.closeSubpath();
    p.drawPath(path);
}

void pageOutline(QPainter& p, const QColor& c)
{
    outline(p, c);
    QPainterPath path;
    path.moveTo(6, 3);
    path.lineTo(14, 3);
    path.lineTo(19, 8);
    path.lineTo(19, 21);
    path.lineTo(6, 21);
    path.closeSubpath();
    p.drawPath(path);
    // The fold shares its two ends with the cut corner of the outline, (14,3) and (19,8), and goes
    // through (14,8) to form the turned-down flap. Move these points together.
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
}

void chainLink(QPainter& p, const QColor& c)
{
    // Set before save(), so the restore() at the end brings back this pen and the caller can go on
    // stroking.
    outline(p, c);
    p.save();
    p.translate(12, 12);
    p.rotate(-45);
    // Around the moved origin the links span -9 to 1 and -1 to 9, so they overlap by 2 units and
    // stay centred on (12,12). The radius is half the height of 7, which makes the ends fully
    // round.
    p.drawRoundedRect(QRectF(-9, -3.5, 10, 7), 3.5, 3.5);
    p.drawRoundedRect(QRectF(-1, -3.5, 10, 7), 3.5, 3.5);
    p.restore();
}

// Ends in fill mode because of the pupil, so a caller that adds a stroke must call outline()
// again.
void eye(QPainter& p, const QColor& c)
{
    outline(p, c);
    QPainterPath path;
    path.moveTo(2, 12);
    // A quadratic curve reaches only halfway to its control point: with ends at y 12 and the
    // control at y 2, the lid peaks at y 7. The lower lid mirrors this at y 17.
    path.quadTo(12, 2, 22, 12);
    path.quadTo(12, 22, 2, 12);
    p.drawPath(path);
    filled(p, c);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void arrow(QPainter& p, const QColor& c, QPointF from, QPointF to)
{
    outline(p, c);
    p.drawLine(from, to);
    // atan2 copes with vertical shafts, where the x difference is 0. The barbs run back from the
    // tip, 4.5 units long and 0.7 radians (about 40 degrees) to either side of the shaft. For
    // (4,12) to (20,12) the angle is 0 and they end near (16.6,14.9) and (16.6,9.1).
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double head = 4.5;
    const QPointF left(to.x() - head * std::cos(angle - 0.7), to.y() - head * std::sin(angle - 0.7));
    const QPointF right(to.x() - head * std::cos(angle + 0.7), to.y() - head * std::sin(angle + 0.7));
    p.drawPolyline(QPolygonF({left, to, right}));
}

// Leaves the outline pen set, which "add-item" and "help" rely on for the strokes they draw next.
void circleMark(QPainter& p, const QColor& c)
{
    outline(p, c);
    p.drawEllipse(QPointF(12, 12), 9, 9);
}

// The scale changes the stroke width, not the points: 1.2 gives a pen of 2.4 on the same tick.
void checkMark(QPainter& p, const QColor& c, double scale = 1.0)
{
    outline(p, c, 2.0 * scale);
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
}

void gear(QPainter& p, const QColor& c)
{
    outline(p, c);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    QPainterPath path;
    // Sixteen points 22.5 degrees apart alternate between radius 9 and 6.8, which gives eight
    // teeth. Point 0 is (21,12) and point 1 about (18.3,14.6). The count and the step of pi / 8
    // belong together: their product must be a full turn for the closing segment to fit.
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double r = (i % 2 == 0) ? 9.0 : 6.8;
        const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.drawPath(path);
}

void dots(QPainter& p, const QColor& c, bool vertical)
{
    filled(p, c);
    // The centres fall at 6, 12 and 18 along the chosen axis.
    for (int i = -1; i <= 1; ++i) {
        const QPointF centre = vertical ? QPointF(12, 12 + 6 * i) : QPointF(12 + 6 * i, 12);
        p.drawEllipse(centre, 2, 2);
    }
}

void pencil(QPainter& p, const QColor& c)
{
    outline(p, c);
    p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15.5), QPointF(16, 4.5), QPointF(19.5, 8),
                             QPointF(8.5, 19)}));
    // Both ends lie on the long edges of the body, where x + y is 20.5 and 27.5, so the line
    // crosses it squarely. Changing the polygon means recomputing them.
    p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
}

void lines(QPainter& p, const QColor& c)
{
    outline(p, c);
    p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
    for (int y : {8, 12, 16})
        p.drawLine(QPointF(8, y), QPointF(16, y));
}

} // namespace

// Builds a fresh vector on every call. The closures capture nothing, so they stay valid
// independently of it.
std::vector<IconShape> libraryIconShapes()
{
    return {
        {"close", [](QPainter& p, const QColor& c) { cross(p, c, 6); }},
        {"erase-text", [](QPainter& p, const QColor& c) {
             filled(p, c);
             p.drawEllipse(QPointF(12, 12), 8, 8);
             // Clear mode removes what the strokes cover, so the cross becomes a transparent hole
             // in the disc and its black has no effect on the result. This needs a target with an
             // alpha channel and has to come last, since later drawing in this mode would erase
             // too.
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             cross(p, Qt::black, 9);
         }},
        {"calendar", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawRoundedRect(QRectF(3.5, 5, 17, 15), 2, 2);
             p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
             p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
             p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
             // The switch to filling must follow the frame and the two rings, which are lines and
             // need the pen.
             filled(p, c);
             for (int x : {8, 12, 16})
                 for (int y : {13, 17})
                     p.drawEllipse(QPointF(x, y), 1.1, 1.1);
         }},
        {"combobox-expand", [](QPainter& p, const QColor& c) {
             chevron(p, c, {6, 9}, {12, 15}, {18, 9});
         }},
        {"happy", [](QPainter& p, const QColor& c) {
             circleMark(p, c);
             filled(p, c);
             p.drawEllipse(QPointF(9, 10), 1.3, 1.3);
             p.drawEllipse(QPointF(15, 10), 1.3, 1.3);
             outline(p, c);
             // Qt counts arc angles in sixteenths of a degree, from three o'clock, with positive
             // values counter-clockwise. Starting at -20 and sweeping -140 passes through the
             // bottom to -160, which makes the smile.
             p.drawArc(QRectF(7.5, 8, 9, 9), -20 * 16, -140 * 16);
         }},
        {"item-expand", [](QPainter& p, const QColor& c) { chevron(p, c, {10, 7}, {15, 12}, {10, 17}); }},
        {"item-contract", [](QPainter& p, const QColor& c) { chevron(p, c, {7, 10}, {12, 15}, {17, 10}); }},
        {"next", [](QPainter& p, const QColor& c) { chevron(p, c, {9, 5}, {16, 12}, {9, 19}); }},
        {"previous", [](QPainter& p, const QColor& c) { chevron(p, c, {15, 5}, {8, 12}, {15, 19}); }},
        {"forward", [](QPainter& p, const QColor& c) { arrow(p, c, {4, 12}, {20, 12}); }},
        {"back", [](QPainter& p, const QColor& c) { arrow(p, c, {20, 12}, {4, 12}); }},
        {"info-check", [](QPainter& p, const QColor& c) {
             circleMark(p, c);
             checkMark(p, c);
         }},
        {"info-error", [](QPainter& p, const QColor& c) {
             circleMark(p, c);
             outline(p, c);
             p.drawLine(QPointF(12, 7), QPointF(12, 13));
             filled(p, c);
             p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
         }},
        {"copy", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
             // The rear sheet is drawn only where the front one leaves it visible. An outlined
             // front sheet has no fill to hide the rest.
             p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(4, 16), QPointF(4, 3), QPointF(16, 3),
                                       QPointF(16, 5)}));
         }},
        {"eye", [](QPainter& p, const QColor& c) { eye(p, c); }},
        {"eye-off", [](QPainter& p, const QColor& c) {
             eye(p, c);
             // eye() ended in fill mode, without a pen; the slash would not appear without this
             // call.
             outline(p, c);
             p.drawLine(QPointF(4, 20), QPointF(20, 4));
         }},
        {"harddrive", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawRoundedRect(QRectF(3, 7, 18, 10), 2, 2);
             filled(p, c);
             p.drawEllipse(QPointF(16.5, 12), 1.4, 1.4);
             p.drawEllipse(QPointF(12.5, 12), 1.4, 1.4);
         }},
        {"refresh", [](QPainter& p, const QColor& c) {
             outline(p, c);
             // Runs counter-clockwise from 30 to 320 degrees and leaves a gap of 70 degrees at the
             // right. The arc's start, about (18.9,8), lies inside the triangle below, which
             // serves as the arrowhead.
             p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 290 * 16);
             filled(p, c);
             p.drawPolygon(QPolygonF({QPointF(21, 4), QPointF(21, 11), QPointF(14.5, 8.5)}));
         }},
        {"add-item", [](QPainter& p, const QColor& c) {
             circleMark(p, c);
             p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
             p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
         }},
        {"import", [](QPainter& p, const QColor& c) {
             arrow(p, c, {12, 3}, {12, 15});
             outline(p, c);
             p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
         }},
        {"discover", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
             // The handle starts about 7.1 units from the lens centre, between the radius of 6.5
             // and the stroke's outer edge at 7.5, so the two join without a gap.
             p.drawLine(QPointF(15.5, 15.5), QPointF(20.5, 20.5));
         }},
        {"ellipsis", [](QPainter& p, const QColor& c) { dots(p, c, false); }},
        {"ellipsis-vertical", [](QPainter& p, const QColor& c) { dots(p, c, true); }},
        {"settings", [](QPainter& p, const QColor& c) { gear(p, c); }},
        {"paste-link", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawRoundedRect(QRectF(4, 4, 16, 17), 2, 2);
             p.drawRect(QRectF(9, 2.5, 6, 3));
             // The scale shrinks the pen as well, from 2 to 1.4 units, and moves the chain's
             // centre from (12,12) to (11.9,13.4), close to the middle of the board. chainLink()
             // nests its own save and restore inside this pair.
             p.save();
             p.translate(3.5, 5);
             p.scale(0.7, 0.7);
             chainLink(p, c);
             p.restore();
         }},
        {"edit-pencil", [](QPainter& p, const QColor& c) { pencil(p, c); }},
        {"details", [](QPainter& p, const QColor& c) { lines(p, c); }},
        {"link", [](QPainter& p, const QColor& c) { chainLink(p, c); }},
        {"folder", [](QPainter& p, const QColor& c) { folderOutline(p, c); }},
        {"generic-folder", [](QPainter& p, const QColor& c) { folderOutline(p, c); }},
        {"generic-file", [](QPainter& p, const QColor& c) { pageOutline(p, c); }},
        {"generic-symlink", [](QPainter& p, const QColor& c) {
             pageOutline(p, c);
             arrow(p, c, {8.5, 18}, {15, 11.5});
         }},
        {"share-folder", [](QPainter& p, const QColor& c) {
             folderOutline(p, c);
             arrow(p, c, {9, 16.5}, {15.5, 11});
         }},
        {"watch-folder", [](QPainter& p, const QColor& c) {
             folderOutline(p, c);
             filled(p, c);
             p.drawEllipse(QPointF(12, 14), 2.2, 2.2);
         }},
        {"theme-dark", [](QPainter& p, const QColor& c) {
             filled(p, c);
             QPainterPath moon;
             moon.addEllipse(QPointF(12, 12), 8, 8);
             QPainterPath bite;
             bite.addEllipse(QPointF(16, 8.5), 7, 7);
             // Subtracting the paths leaves the crescent itself as the shape, so this cut-out
             // needs neither a composition mode nor an alpha channel.
             p.drawPath(moon.subtracted(bite));
         }},
        {"theme-light", [](QPainter& p, const QColor& c) {
             filled(p, c);
             p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
             outline(p, c);
             // Eight rays 45 degrees apart run from radius 7 to 9.5; the first goes from (19,12)
             // to (21.5,12). With the round cap a ray begins at radius 6, which keeps 1.5 units
             // clear of the disc.
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                            QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
             }
         }},
    };
}

// Entries whose colour parameter has no name paint in fixed colours and ignore what the caller
// passes, so a change of theme colour does not reach them.
std::vector<IconShape> applicationIconShapes()
{
    return {
        {"integrity-pass", [](QPainter& p, const QColor&) {
             // This QColor constructor ignores the alpha byte, so six hex digits give an opaque
             // colour.
             filled(p, QColor(0x24bea2));
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             checkMark(p, Qt::white, 1.2);
         }},
        {"integrity-fail", [](QPainter& p, const QColor&) {
             filled(p, QColor(0xe65245));
             p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
             outline(p, Qt::white, 2.4);
             p.drawLine(QPointF(12, 7), QPointF(12, 13));
             filled(p, Qt::white);
             p.drawEllipse(QPointF(12, 16.8), 1.5, 1.5);
         }},
        {"pending", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawRoundedRect(QRectF(4, 9, 16, 11), 2, 2);
             p.drawLine(QPointF(6, 6), QPointF(18, 6));
             p.drawLine(QPointF(8, 3), QPointF(16, 3));
         }},
        {"location", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawRoundedRect(QRectF(4, 3.5, 16, 7), 1.5, 1.5);
             p.drawRoundedRect(QRectF(4, 13.5, 16, 7), 1.5, 1.5);
             filled(p, c);
             p.drawEllipse(QPointF(16.5, 7), 1.2, 1.2);
             p.drawEllipse(QPointF(16.5, 17), 1.2, 1.2);
         }},
        {"links", [](QPainter& p, const QColor& c) { chainLink(p, c); }},
        {"folder-watch", [](QPainter& p, const QColor& c) {
             folderOutline(p, c);
             filled(p, c);
             p.drawEllipse(QPointF(12, 14), 2.2, 2.2);
         }},
        {"send-receive", [](QPainter& p, const QColor& c) {
             arrow(p, c, {4, 8}, {19, 8});
             arrow(p, c, {20, 16}, {5, 16});
         }},
        {"transfer", [](QPainter& p, const QColor& c) {
             arrow(p, c, {3, 12}, {20, 12});
             outline(p, c);
             p.drawLine(QPointF(4, 6), QPointF(12, 6));
             p.drawLine(QPointF(4, 18), QPointF(12, 18));
         }},
        {"software", [](QPainter& p, const QColor& c) {
             arrow(p, c, {12, 3}, {12, 15});
             outline(p, c);
             p.drawLine(QPointF(5, 20), QPointF(19, 20));
         }},
        {"help", [](QPainter& p, const QColor& c) {
             circleMark(p, c);
             // Sweeps clockwise from 160 degrees to -90, the bottom of the box at (12,12.5), which
             // is where the stem on the next line begins.
             p.drawArc(QRectF(9, 6.5, 6, 6), 160 * 16, -250 * 16);
             p.drawLine(QPointF(12, 12.5), QPointF(12, 14));
             filled(p, c);
             p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
         }},
        {"diagnostic", [](QPainter& p, const QColor& c) {
             outline(p, c);
             p.drawPolyline(QPolygonF({QPointF(2, 13), QPointF(7, 13), QPointF(9.5, 6), QPointF(13, 19),
                                       QPointF(15.5, 10), QPointF(17, 13), QPointF(22, 13)}));
         }},
        {"connection-nat", [](QPainter& p, const QColor&) {
             filled(p, QColor(0xd9b64c));
             p.drawEllipse(QPointF(12, 12), 10, 10);
             arrow(p, Qt::black, {7, 15}, {16, 8});
         }},
        {"owner-key", [](QPainter& p, const QColor&) {
             outline(p, QColor(0xd9b64c), 2.5);
             // The ring's right edge is at 8 + 4.5 = 12.5, the x at which the shaft starts.
             p.drawEllipse(QPointF(8, 12), 4.5, 4.5);
             p.drawLine(QPointF(12.5, 12), QPointF(21, 12));
             p.drawLine(QPointF(18, 12), QPointF(18, 16));
         }},
    };
}

namespace {

// The dark name comes before the light one, although the flag asks for light. Swapped arguments
// would compile and exchange the themes.
QColor stateColor(bool light, const char* dark, const char* lightName)
{
    return QColor(QString::fromLatin1(light ? lightName : dark));
}

// Works in the 36 x 20 units of the switch images. The track spans x 1 to 35 with round ends of
// radius 8, so the knob centres at 1 + 8 = 9 and 35 - 8 = 27 sit exactly in those ends.
void drawSwitch(QPainter& p, bool on, const QColor& track, const QColor& knob)
{
    filled(p, track);
    p.drawRoundedRect(QRectF(1, 2, 34, 16), 8, 8);
    filled(p, knob);
    p.drawEllipse(QPointF(on ? 27 : 9, 10), 6, 6);
}

// Works in 18 x 18 units. The ring reaches 7 + 0.75 = 7.75 from the centre and so stays inside the
// image.
void drawRadio(QPainter& p, bool checked, const QColor& c)
{
    outline(p, c, 1.5);
    p.drawEllipse(QPointF(9, 9), 7, 7);
    if (checked) {
        filled(p, c);
        p.drawEllipse(QPointF(9, 9), 3.5, 3.5);
    }
}

// Fills a w x h box whose top left corner is the origin; the caller moves the painter to place it.
// As y grows downwards, the upward tip is at y 0.
void drawTriangle(QPainter& p, bool up, const QColor& c, double w, double h)
{
    filled(p, c);
    if (up)
        p.drawPolygon(QPolygonF({QPointF(0, h), QPointF(w / 2, 0), QPointF(w, h)}));
    else
        p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(w / 2, h), QPointF(w, 0)}));
}

StateImage switchImage(const QString& name, bool on, const char* dark[2], const char* light[2])
{
    // The colour names are copied into QStrings, which the closure captures by value. The arrays
    // passed in are locals of libraryStateImages() and are gone by the time the closure runs, so
    // capturing the pointers to them would leave it reading dead memory.
    const QString darkTrack = dark[0], darkKnob = dark[1], lightTrack = light[0], lightKnob = light[1];
    return {name, 36, 20, [=](QPainter& p, bool isLight) {
                drawSwitch(p, on, QColor(isLight ? lightTrack : darkTrack),
                           QColor(isLight ? lightKnob : darkKnob));
            }};
}

} // namespace

std::vector<StateImage> libraryStateImages()
{
    // Each pair is {track, knob}, the order in which switchImage() reads it. Dark and light arrays
    // have the same type, so only their position in the call tells them apart.
    const char* offDark[2] = {"#3e4456", "#c3c9d6"};
    const char* offLight[2] = {"#c3ced6", "#ffffff"};
    const char* offHoverDark[2] = {"#525e7a", "#24bea2"};
    const char* offHoverLight[2] = {"#a3b4bf", "#2fa5ff"};
    const char* offDisabledDark[2] = {"#2c3342", "#525e7a"};
    const char* offDisabledLight[2] = {"#dfe6eb", "#f5f8fa"};
    const char* onDark[2] = {"#24bea2", "#ffffff"};
    const char* onLight[2] = {"#2fa5ff", "#ffffff"};
    const char* onHoverDark[2] = {"#13b6bf", "#ffffff"};
    const char* onHoverLight[2] = {"#2c5585", "#ffffff"};
    const char* onDisabledDark[2] = {"#2c3342", "#6a7794"};
    const char* onDisabledLight[2] = {"#c3ced6", "#f5f8fa"};

    std::vector<StateImage> images = {
        switchImage("switch-off", false, offDark, offLight),
        switchImage("switch-off-hover", false, offHoverDark, offHoverLight),
        switchImage("switch-off-disabled", false, offDisabledDark, offDisabledLight),
        switchImage("switch-on", true, onDark, onLight),
        switchImage("switch-on-hover", true, onHoverDark, onHoverLight),
        switchImage("switch-on-disabled", true, onDisabledDark, onDisabledLight),
    };
    const auto radio = [](const QString& name, bool checked, bool hover) {
        // The inner closure must capture by copy, because checked and hover end with this call
        // while the closure lives on in the image list.
        return StateImage{name, 18, 18, [=](QPainter& p, bool light) {
                              drawRadio(p, checked,
                                        hover ? stateColor(light, "#24bea2", "#2fa5ff")
                                              : stateColor(light, "#c3c9d6", "#3e4f5c"));
                          }};
    };
    images.push_back(radio("radiobutton-checked", true, false));
    images.push_back(radio("radiobutton-checked-hover", true, true));
    images.push_back(radio("radiobutton-unchecked", false, false));
    images.push_back(radio("radiobutton-unchecked-hover", false, true));
    images.push_back({"checkbox-checkmark", 14, 14, [](QPainter& p, bool) {
                          // checkMark() draws in 24-unit coordinates, so they are scaled to this
                          // 14-unit image. The pen of 2 x 1.6 = 3.2 shrinks with them to about
                          // 1.9. The theme flag is unused: the tick is white in both.
                          p.scale(14.0 / 24, 14.0 / 24);
                          checkMark(p, Qt::white, 1.6);
                      }});
    const auto selectedChevron = [](const QString& name, bool expand) {
        return StateImage{name, 24, 24, [=](QPainter& p, bool light) {
                              const QColor c = stateColor(light, "#ffffff", "#ffffff");
                              // The points repeat those of "item-expand" and "item-contract" so
                              // that a selected item keeps its shape and changes only in colour.
                              // Edit both places together.
                              if (expand)
                                  chevron(p, c, {10, 7}, {15, 12}, {10, 17});
                              else
                                  chevron(p, c, {7, 10}, {12, 15}, {17, 10});
                          }};
    };
    images.push_back(selectedChevron("item-expand-selected", true));
    images.push_back(selectedChevron("item-contract-selected", false));
    const auto spinArrow = [](const QString& name, bool up, const char* dark, const char* light) {
        // This captures the bare colour pointers, which works because the callers pass string
        // literals that live as long as the program. Text from a temporary buffer would have to be
        // copied, as switchImage() does.
        return StateImage{name, 10, 10, [=](QPainter& p, bool isLight) {
                              // Centres the 8 x 5 triangle in the 10 x 10 image: (10 - 8) / 2 = 1
                              // and (10 - 5) / 2 = 2.5.
                              p.translate(1, 2.5);
                              drawTriangle(p, up, stateColor(isLight, dark, light), 8, 5);
                          }};
    };
    images.push_back(spinArrow("up", true, "#c3c9d6", "#3e4f5c"));
    images.push_back(spinArrow("up-hover", true, "#24bea2", "#2fa5ff"));
    images.push_back(spinArrow("up-pressed", true, "#13b6bf", "#2c5585"));
    images.push_back(spinArrow("down", false, "#c3c9d6", "#3e4f5c"));
    images.push_back(spinArrow("down-hover", false, "#24bea2", "#2fa5ff"));
    images.push_back(spinArrow("down-pressed", false, "#13b6bf", "#2c5585"));
    return images;
}
