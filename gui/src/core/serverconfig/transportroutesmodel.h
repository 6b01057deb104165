#pragma once

#include "apiclient/TransportRoute.h"

#include <QStandardItemModel>
#include <QString>

#include <vector>

namespace qv {
class JsonNode;
}

// A server's transport routes as table rows: prefix, transport, and the Location the prefix
// names. The transport value lives under TransportRole; a route read with an empty transport
// keeps it empty (shown as UDP) until the user picks one, so an unrelated Save does not rewrite it.
class TransportRoutesModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Column { PrefixColumn = 0, TransportColumn = 1, LocationColumn = 2 };
    static constexpr int TransportRole = Qt::UserRole + 1;

    explicit TransportRoutesModel(QObject* parent = nullptr);

    void appendRouteRow(const QString& prefix, const QString& transport, const QString& locationName);
    // Replaces the rows with the reply's "routes"; the signature of the routes as read.
    QString readRoutes(const qv::JsonNode& node);
    // The routes in table order without blank prefixes (trimmed); their signature.
    QString collectRoutes(std::vector<zx::velmorant::TransportRoute>& routes) const;
    // The first row whose prefix normalises as the given one; -1 when none does.
    int findRoute(const QString& prefix) const;

    // One route's line of a signature.
    static QString signatureLine(const QString& prefix, const QString& transport);

private:
    void onItemChanged(QStandardItem* item);
};
