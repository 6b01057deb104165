/*
 * Builds status messages and their links; simplified() folds line breaks and runs of spaces in the
 * text, while the link parts stay as given.
 */
#include "core/values/statusmessage.h"

StatusMessage::StatusMessage(const QString& text)
    : text(text.simplified())
{
}

StatusMessage::StatusMessage(const QString& text, const QString& linkText, const QString& linkTarget)
    : text(text.simplified())
    , linkText(linkText)
    , linkTarget(linkTarget)
    , hasLink(true)
{
}

QString StatusMessage::linkHtml(const QString& colourName) const
{
    if (!hasLink)
        return {};
    const QString label = linkText.toHtmlEscaped();
    const QString target = linkTarget.toHtmlEscaped();
    // One arg() call fills all places in a single pass, so "%2" inside a link text stays literal.
    if (colourName.isEmpty())
        return QStringLiteral("<a href=\"%2\">%1</a>").arg(label, target);
    return QStringLiteral("<a style=\"color:%3;font-weight:bold\" href=\"%2\">%1</a>")
        .arg(label, target, colourName.toHtmlEscaped());
}
