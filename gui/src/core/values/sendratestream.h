#pragma once

#include "apiclient/SendRate.h"

#include <QDataStream>

namespace zx::velmorant {

// The data-stream form of a rate: a variant holding its double. Rates travel in this form in
// QVariant, in queued signals and in the settings store. Include this header wherever the
// rate's meta-type is registered, so that the registration picks the operators up.
QDataStream& operator<<(QDataStream& stream, const SendRate& rate);
QDataStream& operator>>(QDataStream& stream, SendRate& rate);

} // namespace zx::velmorant
