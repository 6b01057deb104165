/*
 * Builds the label's rich text from a stored count and a stored size; either setter stores its
 * value and rebuilds the whole text, so they may be called in any order.
 */
#include "ui/browser/sendlist/filessizelabel.h"

#include "core/values/texts/bytesize.h"

FilesSizeLabel::FilesSizeLabel(QWidget* parent) : QLabel(QStringLiteral("(No Files)"), parent)
{
    setTextFormat(Qt::RichText);
    setAlignment(Qt::AlignCenter);
}

void FilesSizeLabel::setCount(qulonglong count)
{
    mCount = count;
    updateText();
}

void FilesSizeLabel::setSize(qulonglong size)
{
    mSize = size;
    updateText();
}

void FilesSizeLabel::updateText()
{
    if (mCount == 0) {
        setText(QStringLiteral("(No Files)"));
        return;
    }
    const QString plural = mCount >= 2 ? QStringLiteral("s") : QString();
    // A size of 0 drops the @ part: 3 items read "(3 items)".
    if (mSize != 0)
        setText(QStringLiteral("(<b>%1</b> item%2 @ <b>%3</b>)").arg(mCount).arg(plural, ByteSize{mSize, 2}.toString()));
    else
        setText(QStringLiteral("(<b>%1</b> item%2)").arg(mCount).arg(plural));
}
