#pragma once

#include "core/links/sharedlinkinfo.h"
#include "core/locations/location.h"

#include <QStandardItemModel>

#include <cstdint>

// What both link lists share: one group row per server connection, one child row per link.
// Group rows hold only a column-0 item named after the Location; link rows leave column 0 empty.
class LinksModel : public QStandardItemModel {
    Q_OBJECT
public:
    struct Group {
        QString name;
        Location::ID locationId;
        QString hostAddress;
        int apiVersion = 0;
    };

    // Inserts a group with one row per link (in the list's order) at the top of the model, in one
    // insertion; the new group item.
    QStandardItem* insertGroup(const Group& group, const std::vector<std::shared_ptr<SharedLinkInfo>>& links);
    void removeAllRows();

protected:
    LinksModel(const QStringList& headers, QObject* parent);

    // The cells of one link row from column 1 on; nowMs decides validity.
    virtual QList<QStandardItem*> linkCells(const SharedLinkInfo& link, uint64_t nowMs) const = 0;
    void setHeaderAlignment(int column, Qt::Alignment alignment);
};
