#include "core/values/incrementnamesuffix.h"

#include <QRegularExpression>

QString incrementNameSuffix(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("1");
    static const QRegularExpression numbered(QStringLiteral("(.*_)([0-9]+)$"));
    const QRegularExpressionMatch match = numbered.match(name);
    if (match.hasMatch()) {
        // A number too large for an int reads as 0, so it starts again at 1.
        const int number = match.captured(2).toInt();
        return QStringLiteral("%1%2").arg(match.captured(1), QString::number(number + 1));
    }
    if (name.endsWith(QLatin1Char('_')))
        return name + QLatin1Char('1');
    return name + QStringLiteral("_1");
}
