/*
 * Writes a rate to a data stream as a QVariant; on reading, a variant that is no number gives 0.
 */
#include "core/values/sendratestream.h"

#include <QVariant>

namespace zx::velmorant {

QDataStream& operator<<(QDataStream& stream, const SendRate& rate)
{
    return stream << QVariant(rate.value);
}

QDataStream& operator>>(QDataStream& stream, SendRate& rate)
{
    QVariant value;
    stream >> value;
    rate.value = value.toDouble();
    return stream;
}

} // namespace zx::velmorant
