/*
 * Masks a token behind eight asterisks whatever its length, adding a tail only from 12 characters
 * on.
 */
#include "core/values/tokenmask.h"

QString maskedToken(const std::string& token)
{
    constexpr size_t kShown = 4;
    constexpr size_t kShortest = 12;
    const QString tail = token.size() >= kShortest ? QString::fromStdString(token.substr(token.size() - kShown))
                                                   : QString();
    return QStringLiteral("********") + tail;
}
