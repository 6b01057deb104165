/*
 * Fills a combo box with one checkable row per Location and turns the checked rows into the set of
 * Locations to monitor. Row 0 is the "All Servers" entry; the Location rows start at row 1, sorted
 * by name, and carry the Location id in Qt::UserRole. A check by the user goes through checkedIds
 * to applyMonitoredLocationIds, and a server added to the monitor comes back as a checked row. The
 * combo's own items and check states are the only store of the selection.
 */
#include "ui/transfers/serversfilter.h"

#include "core/locations/locationmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/transfers/monitoredlocations.h"
#include "widgets/src/flagcombobox.h"

#include <QMap>

ServersFilter::ServersFilter(zx::FlagComboBox* combo, QObject* parent)
    : QObject(parent)
    , mCombo(combo)
{
    mCombo->setNoneText(tr("(No Servers)"));
    mCombo->setItemText(0, tr("All Servers"));
    mCombo->setItems({});

    // Without a Location model (pages built on their own) the filter stays empty.
    if (LocationModel* locations = LocationModel::sSingleton) {
        // The map sorts the names and, where two Locations share one, keeps the id met first.
        QMap<QString, QUuid> byName;
        for (int row = 0; row < locations->rowCount(); ++row) {
            const Location* location = locations->locationAt(row);
            if (location && !byName.contains(location->name()))
                byName.insert(location->name(), location->mId);
        }
        int row = 1;
        for (auto it = byName.cbegin(); it != byName.cend(); ++it)
            mCombo->insertItem(row++, it.key(), it.value(), Qt::Unchecked);

        connect(locations, &LocationModel::locationAdded, this, &ServersFilter::onLocationAdded);
        connect(locations, &LocationModel::locationAboutToBeDeleted, this, &ServersFilter::onLocationAboutToBeDeleted);
        connect(locations, &LocationModel::nameChanged, this, &ServersFilter::onLocationNameChanged);
    }
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        connect(monitor, &TransfersMonitor::serverAddedToMonitor, this, &ServersFilter::onServerAddedToMonitor);
    // Connected after the rows are filled, so building the list does not reach onServersChecked.
    connect(mCombo, &zx::FlagComboBox::itemsChecked, this, &ServersFilter::onServersChecked);
}

std::set<QUuid> ServersFilter::checkedIds() const
{
    std::set<QUuid> ids;
    for (int row = 1; row < mCombo->count(); ++row) {
        if (mCombo->itemData(row, Qt::CheckStateRole).toInt() == Qt::Checked)
            ids.insert(mCombo->itemData(row, Qt::UserRole).toUuid());
    }
    return ids;
}

void ServersFilter::applyMonitoredLocations(bool restart)
{
    applyMonitoredLocationIds(checkedIds(), restart);
}

void ServersFilter::readSettings(const QSettings& settings, const std::vector<QUuid>& defaultLocations)
{
    // Ids without a row are skipped. Rows are only checked here, not unchecked, and the closing
    // call applies the selection even when no id matched.
    for (const QUuid& id : readMonitoredLocations(settings, defaultLocations)) {
        const int row = rowOf(id);
        if (row > 0)
            mCombo->setItemChecked(row);
    }
    applyMonitoredLocations(false);
}

void ServersFilter::writeSettings(QSettings& settings) const
{
    std::vector<QUuid> ids;
    // The ids are written in row order, whereas checkedIds sorts them by id.
    for (int row = 1; row < mCombo->count(); ++row) {
        if (mCombo->itemData(row, Qt::CheckStateRole).toInt() == Qt::Checked)
            ids.push_back(mCombo->itemData(row, Qt::UserRole).toUuid());
    }
    writeMonitoredLocations(settings, ids);
}

void ServersFilter::onServersChecked()
{
    applyMonitoredLocations(false);
}

void ServersFilter::onServerAddedToMonitor(QUuid id)
{
    const int row = rowOf(id);
    if (row > 0)
        mCombo->setItemChecked(row);
}

void ServersFilter::onLocationAdded(QUuid id)
{
    const Location* location = LocationModel::instance()->findById(id);
    if (!location)
        return;
    const QString name = location->name();
    mCombo->insertItem(rowFor(name), name, id, Qt::Unchecked);
    emit locationNamesChanged();
}

void ServersFilter::onLocationAboutToBeDeleted(QUuid id)
{
    const int row = rowOf(id);
    if (row > 0)
        removeRow(row);
}

void ServersFilter::onLocationNameChanged(QUuid id, const QString& newName)
{
    const int row = rowOf(id);
    if (row > 0) {
        // The state is read first because removeRow unchecks the row before dropping it.
        const auto state = Qt::CheckState(mCombo->itemData(row, Qt::CheckStateRole).toInt());
        removeRow(row);
        mCombo->insertItem(rowFor(newName), newName, id, state);
    }
    emit locationNamesChanged();
}

int ServersFilter::rowOf(const QUuid& id) const
{
    for (int row = 1; row < mCombo->count(); ++row) {
        if (mCombo->itemData(row, Qt::UserRole).toUuid() == id)
            return row;
    }
    return -1;
}

int ServersFilter::rowFor(const QString& name) const
{
    // The set sorts names as the constructor's map does, so the index plus 1 for the "All Servers"
    // row is the place to insert. With Alpha, Beta and Gamma in the model, Beta has index 1 and
    // goes to row 2. A name that is not in the model goes last, and the cap at count() covers a
    // combo with fewer rows than the model has names.
    const std::set<QString> names = LocationModel::instance()->locationNames();
    const auto position = names.find(name);
    const int index = position == names.end() ? int(names.size()) : int(std::distance(names.begin(), position));
    return std::min(1 + index, mCombo->count());
}

void ServersFilter::removeRow(int row)
{
    // Unchecking first keeps the "All" row and the summary text right.
    if (mCombo->itemData(row, Qt::CheckStateRole).toInt() == Qt::Checked)
        mCombo->setItemData(row, Qt::Unchecked, Qt::CheckStateRole);
    mCombo->model()->removeRow(row);
}
