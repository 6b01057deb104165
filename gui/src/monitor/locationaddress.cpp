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
    for (int row = 0; row < model->rowCount(); ++row) {
        const QUuid id = model->data(model->index(row, 0), LocationModel::IdRole).toUuid();
        const Location* location = model->findById(id);
        if (location && (location->address() == a || location->address() == b))
            return location->address();
    }
    return {};
}
