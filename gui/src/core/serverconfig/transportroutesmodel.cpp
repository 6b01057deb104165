/*
 * Fills an editable table of routes from a server reply and turns the table back into a list of
 * routes. Each row carries the raw transport value under TransportRole beside the name shown for
 * it, and collecting reads the raw value. Reading and collecting both return a signature built by
 * signatureLine, in the same line form and in row order. The location cell is derived: it is set
 * when a row is added and follows later edits of the prefix.
 */
#include "core/serverconfig/transportroutesmodel.h"

#include "arch/JsonNode.h"
#include "core/serverconfig/transportroutes.h"

#include <QStringList>

using zx::velmorant::TransportRoute;

TransportRoutesModel::TransportRoutesModel(QObject* parent)
    : QStandardItemModel(0, 3, parent)
{
    setHorizontalHeaderLabels({tr("Peer Address or Subnet"), tr("Transport"), tr("Location")});
    connect(this, &QStandardItemModel::itemChanged, this, &TransportRoutesModel::onItemChanged);
}

void TransportRoutesModel::appendRouteRow(const QString& prefix, const QString& transport, const QString& locationName)
{
    auto* prefixItem = new QStandardItem(prefix);
    auto* transportItem = new QStandardItem(transportDisplayName(transport));
    // The display name can stand for an empty value, so the value itself must be kept here.
    transportItem->setData(transport, TransportRole);
    auto* locationItem = new QStandardItem(locationName);
    locationItem->setEditable(false);
    appendRow({prefixItem, transportItem, locationItem});
}

QString TransportRoutesModel::readRoutes(const qv::JsonNode& node)
{
    // Removes the rows only; clear() would drop the header labels too.
    removeRows(0, rowCount());
    QStringList lines;
    if (const qv::JsonNode* routes = node.childByKey("routes")) {
        for (const qv::JsonNode* route : routes->sequence()) {
            // Fresh strings for each route, so nothing carries over from the one before.
            std::string prefix;
            std::string transport;
            route->get("prefix", prefix);
            route->get("transport", transport);
            const QString prefixText = QString::fromStdString(prefix);
            const QString transportText = QString::fromStdString(transport);
            appendRouteRow(prefixText, transportText, locationNameForPrefix(prefixText));
            lines.append(signatureLine(prefixText, transportText));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString TransportRoutesModel::collectRoutes(std::vector<TransportRoute>& routes) const
{
    routes.clear();
    QStringList lines;
    for (int row = 0; row < rowCount(); ++row) {
        const QStandardItem* prefixItem = item(row, PrefixColumn);
        const QStandardItem* transportItem = item(row, TransportColumn);
        if (!prefixItem || !transportItem)
            continue;
        const QString prefix = prefixItem->text().trimmed();
        // A row of blanks is left out of both the vector and the signature, so the two stay in
        // step.
        if (prefix.isEmpty())
            continue;
        const QString transport = transportItem->data(TransportRole).toString();
        routes.push_back({prefix.toStdString(), transport.toStdString()});
        lines.append(signatureLine(prefix, transport));
    }
    return lines.join(QLatin1Char('\n'));
}

int TransportRoutesModel::findRoute(const QString& prefix) const
{
    const QString wanted = normalizeRoutePrefix(prefix);
    for (int row = 0; row < rowCount(); ++row) {
        const QStandardItem* prefixItem = item(row, PrefixColumn);
        if (prefixItem && normalizeRoutePrefix(prefixItem->text()) == wanted)
            return row;
    }
    return -1;
}

QString TransportRoutesModel::signatureLine(const QString& prefix, const QString& transport)
{
    return QStringLiteral("%1=%2").arg(prefix, transport);
}

void TransportRoutesModel::onItemChanged(QStandardItem* changed)
{
    // Setting the location text below emits itemChanged again; that second call ends here.
    if (changed->column() != PrefixColumn)
        return;
    if (QStandardItem* locationItem = item(changed->row(), LocationColumn))
        locationItem->setText(locationNameForPrefix(changed->text()));
}
