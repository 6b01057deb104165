/*
 * Turns rows into plain text and back, giving either the whole list or an empty one.
 */
#include "browser/browserdragpayload.h"

#include <QByteArray>
#include <QDataStream>

namespace BrowserDragPayload {

QString encode(const QList<QStringList>& rows)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << rows;
    return QString::fromLatin1(bytes.toBase64());
}

QList<QStringList> decode(const QString& text)
{
    // One character outside the base64 alphabet rejects the whole text.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QDataStream stream(decoded.decoded);
    QList<QStringList> rows;
    stream >> rows;
    // Data cut short may already have filled some rows; they are dropped.
    if (stream.status() != QDataStream::Ok)
        return {};
    return rows;
}

} // namespace BrowserDragPayload
