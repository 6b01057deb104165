#include "ui/common/decoratedlineedit.h"

#include "widgets/theme/themeicons.h"

#include <QPainter>

#include <algorithm>

DecoratedLineEdit::DecoratedLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

DecoratedLineEdit::~DecoratedLineEdit() = default;

void DecoratedLineEdit::setDecoration(int decoration)
{
    mDecoration = decoration;
    update();
}

// Qt places the action buttons (reveal, copy, clear) as child widgets at the trailing end.
int DecoratedLineEdit::trailingButtonsWidth() const
{
    int width = 0;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && widget->isVisible() && widget->x() > this->width() / 2)
            width = std::max(width, this->width() - widget->x());
    }
    return width;
}

// The line edit sits at the origin of its ValidatedLineEditWidget, so its geometry gives the
// box in its own coordinates; the part above the top edge is clipped.
QRect DecoratedLineEdit::markRect() const
{
    return QRect(geometry().right() - 32 - trailingButtonsWidth(), geometry().top() - 4, 24, 24);
}

void DecoratedLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (mDecoration == None)
        return;
    const QIcon mark =
        AppTheme::icon(mDecoration == Error ? QStringLiteral(":/zx/svg/info-error") : QStringLiteral(":/zx/svg/info-check"));
    QPainter painter(this);
    painter.save();
    mark.paint(&painter, markRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    painter.restore();
}
