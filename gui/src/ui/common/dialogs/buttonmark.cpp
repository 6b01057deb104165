#include "ui/common/dialogs/buttonmark.h"

#include "widgets/src/apptheme.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace buttonmark {

namespace {

constexpr char kMeaningProperty[] = "buttonMeaning";
constexpr int kDotSize = 16;
constexpr int kDotDiameter = 8;

QIcon dot(const QColor& colour)
{
    QPixmap pixmap(kDotSize, kDotSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal inset = (kDotSize - kDotDiameter) / 2.0;
    painter.drawEllipse(QRectF(inset, inset, kDotDiameter, kDotDiameter));
    return QIcon(pixmap);
}

} // namespace

void mark(QAbstractButton* button, Meaning meaning)
{
    if (!button)
        return;
    button->setProperty(kMeaningProperty, int(meaning));
    switch (meaning) {
    case Meaning::Destructive:
        button->setIcon(dot(AppTheme::color("transfer_error")));
        break;
    case Meaning::Safe:
        button->setIcon(dot(AppTheme::color("transfer_complete")));
        break;
    case Meaning::None:
        button->setIcon(QIcon());
        break;
    }
}

Meaning markOf(const QAbstractButton* button)
{
    return button ? Meaning(button->property(kMeaningProperty).toInt()) : Meaning::None;
}

} // namespace buttonmark
