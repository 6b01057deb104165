/*
 * Keeps the full string as the label's text and swaps in the shortened one just long enough to
 * measure or paint it. Resizing recomputes the shortened text.
 */
#include "widgets/src/elidedlabel.h"

#include <QSignalBlocker>

namespace zx {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent, Qt::WindowFlags())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setTextQuietly(const QString& text)
{
    const QSignalBlocker blocker(this);
    setText(text);
}

void ElidedLabel::updateElidedText()
{
    const QString full = text();
    mElidedText = fontMetrics().elidedText(full, mElideMode, width());
    setToolTip(mElidedText == full ? QString() : full);
    setTextQuietly(mElidedText);
    // Measured while the elided text is in place, so the hint reflects what is painted, not the
    // full string.
    mSizeHint = QLabel::sizeHint();
    setTextQuietly(full);
}

QSize ElidedLabel::sizeHint() const
{
    return mSizeHint;
}

QSize ElidedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    // Room for three dots plus 6 pixels, which lets a layout shrink the label below its text.
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("...")) + 6);
    return size;
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateElidedText();
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    const QString full = text();
    setTextQuietly(mElidedText);
    QLabel::paintEvent(event);
    setTextQuietly(full);
}

} // namespace zx
