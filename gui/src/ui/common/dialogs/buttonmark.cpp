/*
 * Paints a coloured dot as a button's icon and keeps the chosen meaning in a dynamic property of
 * the button itself, so it can be read back without a separate table. An event filter owned by the
 * button it watches resets the minimum width from the size hint when the button is polished or its
 * style or font changes.
 */
#include "ui/common/dialogs/buttonmark.h"

#include "widgets/src/apptheme.h"

#include <QAbstractButton>
#include <QEvent>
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
    // Centres the dot: (16 - 8) / 2.0 = 4, so the 8 pixel circle has a transparent rim of 4 pixels
    // on each side.
    const qreal inset = (kDotSize - kDotDiameter) / 2.0;
    painter.drawEllipse(QRectF(inset, inset, kDotDiameter, kDotDiameter));
    return QIcon(pixmap);
}

// A strip of buttons would squeeze a marked button until the dot cuts its text: its minimum
// width follows what its styled text and dot need, each time its style or font changes.
class KeepWhole : public QObject {
public:
    explicit KeepWhole(QAbstractButton* button)
        : QObject(button)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::FontChange) {
            // The cast holds because mark() installs this filter on the button alone.
            auto* button = static_cast<QAbstractButton*>(watched);
            button->setMinimumWidth(button->sizeHint().width());
        }
        // The event is only observed; returning true would keep it from the button.
        return false;
    }
};

} // namespace

void mark(QAbstractButton* button, Meaning meaning)
{
    if (!button)
        return;
    // Stored as a plain int so that markOf() can convert it back; a later call overwrites it along
    // with the icon.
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
    if (meaning != Meaning::None && !button->findChild<KeepWhole*>())
        button->installEventFilter(new KeepWhole(button));
}

Meaning markOf(const QAbstractButton* button)
{
    // A button that was never marked has no such property, and an invalid QVariant converts to 0.
    // None must therefore stay the first value of Meaning.
    return button ? Meaning(button->property(kMeaningProperty).toInt()) : Meaning::None;
}

} // namespace buttonmark
