// Draws the images of the two resource files (themed icons in dark and light folders with their
// hover, pressed and disabled forms, switches, arrows, throbber frames, application marks) as PNG
// files and writes the .qrc lists that rcc turns into "zexonite.rc" and "velmorant.rc".
//
// Usage: drawresources <output folder> <font file>...

#include "iconshapes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Twice the 24-unit grid on which the icon shapes are drawn.
constexpr int kIconPixels = 48;

// The suffix is appended to the shape's name to form the resource name; the plain form has an
// empty one. Each variant has its own colour.
struct StateColors {
    const char* suffix;
    const char* dark;
    const char* light;
};

// Normal, hover, pressed and disabled forms of every themed icon.
constexpr std::array<StateColors, 4> kIconStates = {{
    {"", "#c3c9d6", "#3e4f5c"},
    {"-hover", "#24bea2", "#2fa5ff"},
    {"-pressed", "#13b6bf", "#2c5585"},
    {"-disabled", "#525e7a", "#c3ced6"},
}};

// Icons of the window's top strip, which stays dark in both variants: their light forms are
// drawn light too. The hover form also marks a checked button on its light tab, so its blue
// keeps 3:1 against both.
constexpr std::array<StateColors, 4> kChromeIconStates = {{
    {"", "#c3c9d6", "#f5f8fa"},
    {"-hover", "#24bea2", "#1e8fe0"},
    {"-pressed", "#13b6bf", "#a3b4bf"},
    {"-disabled", "#525e7a", "#6c7f8b"},
}};

// The shapes that only the top strip shows.
const QStringList kChromeShapes = {"settings",   "ellipsis-vertical", "paste-link", "theme-dark",
                                   "theme-light", "send-receive",      "transfer"};

// One resource collection: files on disk and the resource names they are listed under.
class ResourceList {
public:
    ResourceList(QString outputFolder) : mOutput(std::move(outputFolder)) {}

    // Renders an image of w x h pixels and lists it under the resource name.
    bool addImage(const QString& resourceName, int w, int h, const std::function<void(QPainter&)>& paint)
    {
        // A new QImage holds uninitialised memory, so it has to be cleared before painting.
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved; an image should not be
            // read while a painter is still active on it.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            paint(painter);
        }
        // The resource keeps its name while the file on disk gains an extension:
        // "application/logo.svg" is stored as "application/logo.svg.png". The content is PNG
        // whatever the resource name says.
        const QString file = resourceName.endsWith(QLatin1String(".png")) ? resourceName
                                                                           : resourceName + ".png";
        const QString path = mOutput + '/' + file;
        // Resource names contain folders, which must exist before saving. A folder that cannot be
        // created shows up as a failed save below.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        // Listed only after a successful save, so the list names no image that was not written.
        // The path is relative to the output folder, where the .qrc file also lies, and rcc
        // resolves it from there.
        mEntries.append({resourceName, file});
        return true;
    }

    // Lists a file where it already lies, without copying it; hence the absolute path.
    void addFile(const QString& resourceName, const QString& absolutePath)
    {
        mEntries.append({resourceName, absolutePath});
    }

    bool writeQrc(const QString& qrcName) const
    {
        QFile file(mOutput + '/' + qrcName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // Declared after the file, so it is destroyed first and flushes its buffer while the file
        // is still open.
        QTextStream out(&file);
        out << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
        for (const auto& [alias, path] : mEntries)
            out << "  <file alias=\"" << alias << "\">" << path << "</file>\n";
        out << "</qresource>\n</RCC>\n";
        return true;
    }

private:
    QString mOutput;
    QList<std::pair<QString, QString>> mEntries;
};

// Shapes are drawn in a square of 24 units, so at 48 pixels the painter is scaled by 2.
void paintShape(QPainter& p, const IconShape& shape, const QColor& color, int pixels)
{
    p.scale(pixels / 24.0, pixels / 24.0);
    shape.paint(p, color);
}

// Each shape yields eight images, four states in two variants. A shape named "settings" is in the
// top strip's list, so its hover form in the light folder is called "settings-hover" and drawn in
// #1e8fe0, where other shapes get #2fa5ff.
bool addThemedIcons(ResourceList& list, const std::vector<IconShape>& shapes, const QString& darkFolder,
                    const QString& lightFolder)
{
    bool ok = true;
    for (const IconShape& shape : shapes) {
        const bool chrome = kChromeShapes.contains(shape.name);
        for (const StateColors& state : chrome ? kChromeIconStates : kIconStates) {
            for (bool light : {false, true}) {
                const QString name = (light ? lightFolder : darkFolder) + shape.name + state.suffix;
                const QColor color(QLatin1String(light ? state.light : state.dark));
                // The &= always evaluates its right side, so one failed image does not stop the
                // rest and each failure is printed. Capturing loop variables by reference works
                // because addImage calls the function before it returns.
                ok &= list.addImage(name, kIconPixels, kIconPixels,
                                    [&](QPainter& p) { paintShape(p, shape, color, kIconPixels); });
            }
        }
    }
    return ok;
}

// These shapes get the variant and choose their own colours, so there is no state suffix: each
// name gives one dark and one light image.
bool addStateImages(ResourceList& list)
{
    bool ok = true;
    for (const StateImage& image : libraryStateImages()) {
        for (bool light : {false, true}) {
            const QString name = QString(light ? "zx-light/svg/" : "zx/svg/") + image.name;
            // Twice the display size, so that the images stay sharp on dense screens.
            ok &= list.addImage(name, image.width * 2, image.height * 2, [&](QPainter& p) {
                p.scale(2, 2);
                image.paint(p, light);
            });
        }
    }
    return ok;
}

bool addSortArrows(ResourceList& list)
{
    bool ok = true;
    for (bool light : {false, true}) {
        const QColor color(light ? "#6c7f8b" : "#c3c9d6");
        const QString folder = light ? "zx-light/png/" : "zx/png/";
        for (bool ascending : {true, false}) {
            const QString name = folder + (ascending ? "sort-ascending.png" : "sort-descending.png");
            // The y axis points down, so the ascending arrow has its tip at y = 0 and the
            // descending one at y = 5. The names already end in .png and get no second extension.
            ok &= list.addImage(name, 9, 5, [&](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                if (ascending)
                    p.drawPolygon(QPolygonF({QPointF(0, 5), QPointF(4.5, 0), QPointF(9, 5)}));
                else
                    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(4.5, 5), QPointF(9, 0)}));
            });
        }
    }
    return ok;
}

// Spokes around a centre; the spoke at `lead` is brightest and the ones behind it fade.
void paintThrobberFrame(QPainter& p, int size, int spokes, int lead, const QColor& color)
{
    const double centre = size / 2.0;
    // The margin of 1.5 leaves room for the round line ends. At size 16 a spoke ends at radius 6.5
    // and its cap adds 0.75, which stays within the 8 pixels available.
    const double outer = size / 2.0 - 1.5;
    const double inner = outer * 0.5;
    for (int i = 0; i < spokes; ++i) {
        // Adding spokes before the remainder keeps the distance from going negative: with 8
        // spokes, lead 2 and i = 5 it is (2 - 5 + 8) % 8 = 5. A negative lead means the idle
        // image, where no spoke leads.
        const int behind = lead < 0 ? spokes : (lead - i + spokes) % spokes;
        QColor c = color;
        // With 8 spokes each step back costs 0.16 of opacity: 1.0, 0.84, 0.68 and so on, down to
        // the floor of 0.2 from the fifth spoke behind. Idle spokes all get 0.35.
        c.setAlphaF(lead < 0 ? 0.35 : std::max(0.2, 1.0 - behind * (0.8 / spokes) * 1.6));
        p.setPen(QPen(c, std::max(1.5, size / 12.0), Qt::SolidLine, Qt::RoundCap));
        // Subtracting a quarter turn puts spoke 0 at the top. Angles then grow clockwise, because
        // y points down.
        const double a = 2 * M_PI * i / spokes - M_PI / 2;
        p.drawLine(QPointF(centre + inner * std::cos(a), centre + inner * std::sin(a)),
                   QPointF(centre + outer * std::cos(a), centre + outer * std::sin(a)));
    }
}

bool addThrobbers(ResourceList& list)
{
    struct Set {
        const char* prefix;
        int size;
        int frames;
        const char* color;
    };
    const Set sets[] = {
        {"zx/throbbers/small_throbber_", 16, 8, "#24bea2"},
        {"zx/throbbers/big_throbber_", 32, 12, "#6a7794"},
        {"zx/throbbers/big_throbber_dark_", 32, 12, "#13b6bf"},
    };
    bool ok = true;
    for (const Set& set : sets) {
        // Starts at -1 for the idle image, so the small set has nine files: idle and 0 to 7. There
        // are as many frames as spokes, so the lead moves on by one spoke per frame and the last
        // frame runs into the first without a jump.
        for (int n = -1; n < set.frames; ++n) {
            const QString name = QString(set.prefix) + (n < 0 ? QString("idle") : QString::number(n)) + ".png";
            ok &= list.addImage(name, set.size, set.size, [&](QPainter& p) {
                paintThrobberFrame(p, set.size, set.frames, n, QColor(set.color));
            });
        }
    }
    return ok;
}

// The product mark: a "V" of two strokes in a rounded square.
void paintMark(QPainter& p, int size, const QColor& back, const QColor& front)
{
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    // All measures are fractions of the size, so the mark keeps its proportions from 16 to 512
    // pixels. It is drawn from the painter's origin, not centred in the image.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    p.setPen(QPen(front, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(size * 0.27, size * 0.28), QPointF(size * 0.5, size * 0.74),
                              QPointF(size * 0.73, size * 0.28)}));
}

// Relies on Roboto having been registered with the font database beforehand; otherwise Qt picks a
// substitute and the lettering changes. A fractional pixel size is cut to a whole number.
void paintText(QPainter& p, const QRectF& box, const QString& text, const QColor& color, double pixels,
               int weight, double spacing)
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(int(pixels));
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, text);
}

bool addApplicationImages(ResourceList& list)
{
    bool ok = addThemedIcons(list, applicationIconShapes(), "application/", "application-light/");
    const int iconSizes[] = {16, 32, 64, 128, 256, 512};
    for (int size : iconSizes) {
        ok &= list.addImage(QString("application icon/application_icon_%1.png").arg(size), size, size,
                            [&](QPainter& p) { paintMark(p, size, QColor("#24bea2"), Qt::white); });
    }
    for (bool light : {false, true}) {
        const QString folder = light ? "application-light/" : "application/";
        const QColor text(light ? "#2b353d" : "#dfe2eb");
        const QColor accent(light ? "#2fa5ff" : "#24bea2");
        ok &= list.addImage(folder + "logo-tray.svg", 64, 64,
                            [&](QPainter& p) { paintMark(p, 64, accent, Qt::white); });
        ok &= list.addImage(folder + "logo.svg", 96, 96,
                            [&](QPainter& p) { paintMark(p, 96, accent, Qt::white); });
        ok &= list.addImage(folder + "logo-about.svg", 240, 240, [&](QPainter& p) {
            // The opacity applies to both the square and its strokes, which leaves a faint mark on
            // a transparent ground.
            p.setOpacity(0.18);
            paintMark(p, 240, accent, light ? QColor("#ffffff") : QColor("#15181f"));
        });
        ok &= list.addImage(folder + "velmorant-wordmark.svg", 260, 48, [&](QPainter& p) {
            // The mark covers the first 40 pixels and the text box starts at 52, which leaves a
            // gap of 12.
            paintMark(p, 40, accent, Qt::white);
            paintText(p, QRectF(52, 0, 208, 40), "velmorant", text, 32, 500, 0.5);
        });
        // Draws a mark and the name in one colour, with the strokes in the cutout colour so that
        // they seem cut through to the background. The mark takes 30 pixels, and the text box from
        // 38 to 159 fills the rest of the width.
        const auto lettermark = [&](const QString& name, const QColor& color, const QColor& cutout) {
            ok &= list.addImage(folder + name, 159, 30, [&](QPainter& p) {
                paintMark(p, 30, color, cutout);
                paintText(p, QRectF(38, 0, 121, 30), "VELMORANT", color, 15, 700, 1.5);
            });
        };
        // The strip behind the navigation bar's mark is dark in both variants: a light mark with
        // the strip's colour cut out of it.
        const QColor chromeText(light ? "#f5f8fa" : "#dfe2eb");
        const QColor chromeStrip(light ? "#2b353d" : "#15181f");
        lettermark("lettermark.svg", chromeText, chromeStrip);
        lettermark("lettermark-hover.svg", accent, light ? QColor("#ffffff") : chromeStrip);
        lettermark("lettermark-banner.svg", text, light ? QColor("#ffffff") : QColor("#15181f"));
        ok &= list.addImage(folder + "velmorant-gradient", 360, 360, [&](QPainter& p) {
            // The circle reaches from x = 40 to 400, so the image edge at 360 cuts it off on the
            // right. Both stops use the same accent, so only the opacity falls towards the rim.
            QRadialGradient glow(QPointF(220, 180), 180);
            QColor inner = accent;
            inner.setAlphaF(light ? 0.22 : 0.30);
            QColor outer = accent;
            outer.setAlphaF(0.0);
            glow.setColorAt(0, inner);
            glow.setColorAt(1, outer);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(QPointF(220, 180), 180, 180);
        });
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is created, because its constructor loads the
    // platform plugin. The offscreen one lets the tool run on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: drawresources <output folder> <font file>...\n");
        // The exit code is 2 for wrong usage, 1 if an image or list could not be written, and 0
        // otherwise.
        return 2;
    }
    const QString output = args[1];
    QDir().mkpath(output);

    ResourceList library(output);
    // Fonts are registered before anything is drawn, since the wordmarks need them, and are listed
    // so that they end up in the library's resources too.
    for (const QString& font : args.mid(2)) {
        QFontDatabase::addApplicationFont(font);
        library.addFile("zx/fonts/" + QFileInfo(font).fileName(), QFileInfo(font).absoluteFilePath());
    }
    bool ok = addThemedIcons(library, libraryIconShapes(), "zx/svg/", "zx-light/svg/");
    ok &= addStateImages(library);
    ok &= addSortArrows(library);
    ok &= addThrobbers(library);
    ok &= library.writeQrc("zexonite.qrc");

    // A second list in the same output folder. The folders in the resource names keep the two sets
    // of images apart, and each gets its own .qrc file.
    ResourceList application(output);
    ok &= addApplicationImages(application);
    ok &= application.writeQrc("velmorant.qrc");
    return ok ? 0 : 1;
}
