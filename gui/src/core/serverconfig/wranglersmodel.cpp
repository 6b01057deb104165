/*
 * Reads users and groups with their rights from a server reply and shows them as a read-only tree.
 * readWranglerMap turns one category of the reply into a map sorted by id, and setWranglers takes
 * two such maps and rebuilds both branches. The tree keeps no link to the maps, so a change shows
 * only after another setWranglers call.
 */
#include "core/serverconfig/wranglersmodel.h"

#include "arch/JsonNode.h"

#include <QStringList>

WranglerMap readWranglerMap(const qv::JsonNode& node, const std::string& key)
{
    WranglerMap wranglers;
    const qv::JsonNode* category = node.childByKey(key);
    if (!category)
        return wranglers;
    if (category->kind() != qv::JsonNode::Mapping) {
        category->reportError("Cannot store non-mapping value into a mapping type.", qv::JsonNode::Runtime);
        return wranglers;
    }
    for (const auto& [id, value] : category->mapping()) {
        WranglerInfo info;
        value->get("names", info.names);
        value->get("superuser", info.superuser);
        // Needs an owned key, since the map outlives this loop.
        wranglers[std::string(id)] = std::move(info);
    }
    return wranglers;
}

WranglersModel::WranglersModel(QObject* parent)
    : QStandardItemModel(0, 4, parent)
{
    setHorizontalHeaderLabels(
        {QStringLiteral("Type"), QStringLiteral("Id"), QStringLiteral("Super User"), QStringLiteral("Name(s)")});
}

QString WranglersModel::categoryTitle(int row)
{
    return row == UsersRow ? QStringLiteral("Users") : QStringLiteral("Groups");
}

void WranglersModel::setWranglers(const WranglerMap& users, const WranglerMap& groups)
{
    removeRows(0, rowCount());
    addCategory(UsersRow, users);
    addCategory(GroupsRow, groups);
}

void WranglersModel::addCategory(int row, const WranglerMap& wranglers)
{
    auto* category = new QStandardItem(categoryTitle(row));
    category->setEditable(false);
    // The model has no rows at this point, and setItem grows it to fit; the users therefore come
    // first.
    setItem(row, 0, category);
    // An empty category keeps its heading and has no children.
    if (wranglers.empty())
        return;
    // The children of a tree item have a column count of their own, apart from the model's four.
    category->setColumnCount(4);
    for (const auto& [id, info] : wranglers) {
        QStringList names;
        // Empty names would leave stray separators: "ann", "" and "bob" give "ann, bob".
        for (const std::string& name : info.names) {
            if (!name.empty())
                names.append(QString::fromStdString(name));
        }
        // The first cell stays blank because the parent row already shows the type.
        QList<QStandardItem*> cells = {new QStandardItem(), new QStandardItem(QString::fromStdString(id)),
                                       new QStandardItem(info.superuser ? QStringLiteral("✓") : QString()),
                                       new QStandardItem(names.join(QStringLiteral(", ")))};
        for (QStandardItem* cell : cells)
            cell->setEditable(false);
        category->appendRow(cells);
    }
}
