/*
 * Stateless conversions between stored or typed values and what the mapping editor needs: a page
 * type, a share path, a port, UTF-8 text or a plain secret.
 */
#include "core/serverconfig/sandboxmappingeditrules.h"

#include "arch/Secret.h"
#include "core/values/privatestring.h"

SandboxMappingType cloudMappingType(const std::string& endpointOverride)
{
    const QString endpoint = QString::fromStdString(endpointOverride);
    if (endpoint.contains(QLatin1String(kBackblazeServiceDomain), Qt::CaseInsensitive))
        return BackblazeMappingType;
    if (endpoint.contains(QLatin1String(kWasabiServiceDomain), Qt::CaseInsensitive))
        return WasabiMappingType;
    return S3BucketMappingType;
}

QString completedSharePath(const QString& shareName, const QString& sharePath)
{
    const QChar backslash = QLatin1Char('\\');
    // The share name is "\\machine\share": its own backslash after the leading pair tells how
    // far the old machine name reaches in the path.
    const qsizetype machineEnd = shareName.indexOf(backslash, 2);
    // With the name "\\pc\docs" and the path "\\pc\pics\a", machineEnd is 4 and the search from 5
    // finds the backslash at 9, so the result is "\\pc\docs\a".
    const qsizetype shareEnd = sharePath.indexOf(backslash, machineEnd + 1);
    if (shareEnd < 0)
        return shareName + backslash;
    return shareName + sharePath.mid(shareEnd);
}

uint16_t proxyPortFromText(const QString& text)
{
    const QString port = text.simplified();
    if (port.isEmpty())
        return 0;
    bool ok = false;
    const ushort value = port.toUShort(&ok, 10);
    return ok ? value : 0;
}

std::string trimmedUtf8(const QString& text)
{
    return text.trimmed().toStdString();
}

std::string simplifiedUtf8(const QString& text)
{
    return text.simplified().toStdString();
}

std::string plainSecret(const QByteArray& protectedValue)
{
    std::string plain = PrivateString::decrypt(protectedValue);
    // Without a NUL, find() returns npos and substr() copies the whole text.
    std::string secret = plain.substr(0, plain.find('\0'));
    // The returned secret is a separate copy, which this wipe does not reach.
    qv::secureWipeString(plain);
    return secret;
}
