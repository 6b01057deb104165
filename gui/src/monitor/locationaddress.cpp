/*
 * Finds a location's address in the shared LocationModel, by id or by comparing addresses with two
 * candidates. Both lookups return an empty string without a model or a match.
 */
#include "monitor/locationaddress.h"

#include "locations/locationmodel.h"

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
    const QString a = QString::fromStdString(first);
    const QString b = QString::fromStdString(second);
    // Ends at the first null location. Row order decides, not argument order: an earlier row
    // matching second wins.
    for (int row = 0; const Location* location = model->locationAt(row); ++row) {
        if (location->mAddress == a || location->mAddress == b)
            return location->mAddress;
    }
    return {};
}
