/*
 * Turns what is typed or stored for a route into comparable and displayable text. The location
 * lookup brings the wanted prefix and each location's address into the same form and then compares
 * them as strings.
 */
#include "core/serverconfig/transportroutes.h"

#include "core/locations/locationmodel.h"

#include <QCoreApplication>
#include <QStringList>

QString transportDisplayName(const QString& transport)
{
    static const QStringList quic = {QStringLiteral("udp"), QStringLiteral("auto"), QStringLiteral("bbr"),
                                     QStringLiteral("cubic"), QString()};
    if (transport.isEmpty() || quic.contains(transport))
        return QCoreApplication::translate("TransportRouteDelegate", "UDP");
    if (transport == QLatin1String("tcp"))
        return QCoreApplication::translate("TransportRouteDelegate", "TCP");
    return transport;
}

QString normalizeRoutePrefix(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.contains(QLatin1Char('/')) ? trimmed : trimmed + QStringLiteral("/32");
}

bool isIPv4Literal(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
    }
    return true;
}

QString locationNameForPrefix(const QString& prefix)
{
    const LocationModel* model = LocationModel::sSingleton;
    if (!model)
        return QString();
    const QString wanted = normalizeRoutePrefix(prefix);
    for (int row = 0; row < model->rowCount(); ++row) {
        const Location* location = model->locationAt(row);
        if (!location || Location::isLocalId(location->mId))
            continue;
        const QString address = location->address().trimmed();
        if (!address.isEmpty() && isIPv4Literal(address) && normalizeRoutePrefix(address) == wanted)
            return location->name();
    }
    return QString();
}
