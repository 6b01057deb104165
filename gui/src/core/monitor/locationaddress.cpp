#include "core/monitor/locationaddress.h"

#include "core/locations/locationmodel.h"

#include <algorithm>

namespace {

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// address == QString::fromStdString(text). Every row meets every Location here, and nearly every
// reported address is ASCII: that one is compared as it is.
bool sameAddress(const QString& address, const std::string& text, bool ascii)
{
    if (ascii) {
        // One character per byte; most Locations differ in length already.
        const qsizetype size = static_cast<qsizetype>(text.size());
        return address.size() == size && address == QLatin1StringView(text.data(), size);
    }
    return address == QString::fromStdString(text);
}

} // namespace

QString locationAddressById(const QUuid& id)
{
    const LocationModel* model = LocationModel::sSingleton;
    if (!model || id.isNull())
        return {};
    const Location* location = model->findById(id);
    return location ? location->address() : QString();
}

QString locationAddressMatching(const std::string& first, const std::string& second)
{
    const LocationModel* model = LocationModel::sSingleton;
    if (!model)
        return {};
    const bool firstAscii = isAscii(first);
    const bool secondAscii = isAscii(second);
    for (int row = 0; const Location* location = model->locationAt(row); ++row) {
        if (sameAddress(location->mAddress, first, firstAscii) || sameAddress(location->mAddress, second, secondAscii))
            return location->mAddress;
    }
    return {};
}
