/*
 * Fills a two-level item model, with groups at the top and their links as child rows; the group
 * inserted last stands first.
 */
#include "core/links/linksmodel.h"

#include "core/links/linkroles.h"

#include <QDateTime>

LinksModel::LinksModel(const QStringList& headers, QObject* parent)
    : QStandardItemModel(0, int(headers.size()), parent)
{
    setHorizontalHeaderLabels(headers);
}

void LinksModel::setHeaderAlignment(int column, Qt::Alignment alignment)
{
    setHeaderData(column, Qt::Horizontal, int(alignment), Qt::TextAlignmentRole);
}

QStandardItem* LinksModel::insertGroup(const Group& group, const std::vector<std::shared_ptr<SharedLinkInfo>>& links)
{
    auto* groupItem = new QStandardItem(group.name);
    groupItem->setData(QVariant::fromValue(group.locationId), LocationIdRole);
    groupItem->setData(group.hostAddress, HostAddressRole);
    groupItem->setData(group.apiVersion, ApiVersionRole);
    // Gives the group all columns for its child rows, even when links is empty.
    groupItem->setColumnCount(columnCount());
    // Read once, so that all links of a group are judged against the same moment.
    const uint64_t nowMs = uint64_t(QDateTime::currentMSecsSinceEpoch());
    for (const std::shared_ptr<SharedLinkInfo>& link : links) {
        QList<QStandardItem*> row = linkCells(*link, nowMs);
        // The empty item takes column 0 and shifts the cells from linkCells one column to the
        // right.
        row.prepend(new QStandardItem());
        groupItem->appendRow(row);
    }
    // Built apart from the model, so the views hear of the whole group once.
    insertRow(0, groupItem);
    // The model now owns the item, so the pointer is good only until the group is removed.
    return groupItem;
}

void LinksModel::removeAllRows()
{
    // Removing a group row deletes its link rows with it.
    if (rowCount() > 0)
        removeRows(0, rowCount());
}
