/*
 * Renders the source into a pixmap, draws it and fills the same area with the scrim.
 */
#include "ui/mainwindow/darkeneffect.h"

#include "widgets/theme/themecolors.h"

#include <QPainter>

DarkenEffect::DarkenEffect(QObject* parent)
    : QGraphicsEffect(parent)
{
}

QColor DarkenEffect::scrimColour()
{
    QColor colour = AppTheme::color("scrim");
    // Out of 255, this is about 45% opaque in the light variant and 70% otherwise.
    colour.setAlpha(AppTheme::currentVariant == AppTheme::Light ? 115 : 178);
    return colour;
}

void DarkenEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    // Device pixels are drawn without the painter's transform, at the offset the source reports.
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    // The pixmap counts device pixels: 800 x 600 at ratio 2 fills 400 x 300.
    painter->fillRect(QRect(offset, pixmap.size() / pixmap.devicePixelRatio()), scrimColour());
    painter->restore();
}
