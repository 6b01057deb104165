/*
 * Rewrites a text from left to right, copying permitted markup whole and escaping the other
 * special characters.
 */
#include "core/transfers/eventdetailstext.h"

#include <QRegularExpression>

namespace {

// Tags and entities are matched at a position; anything else there is escaped.
const QRegularExpression& allowedMarkup()
{
    // \G ties the match to the given offset; without it a later tag could match. Tags with
    // attributes do not match.
    static const QRegularExpression pattern(
        QStringLiteral("\\G(?:</?[bi]>|<br\\s*/?>|&(?:amp|lt|gt|quot|apos|nbsp|#[0-9]{1,7}|#x[0-9a-fA-F]{1,6});)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

QString safeEventDetails(const QString& details)
{
    QString out;
    out.reserve(details.size());
    qsizetype i = 0;
    while (i < details.size()) {
        const QChar c = details[i];
        if (c == u'<' || c == u'&') {
            const QRegularExpressionMatch match = allowedMarkup().match(details, i);
            if (match.hasMatch()) {
                out += match.captured(0);
                // Skips the whole match, so the "&" of a kept entity is not escaped a second time.
                i += match.capturedLength(0);
                continue;
            }
            out += c == u'<' ? QStringLiteral("&lt;") : QStringLiteral("&amp;");
        } else if (c == u'>') {
            out += QStringLiteral("&gt;");
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}
