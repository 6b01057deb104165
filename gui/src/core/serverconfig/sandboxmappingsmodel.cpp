/*
 * Presents a map of users and their sandbox roots as a tree of Item nodes, and applies edits to
 * both. The map leads: an edit changes it first, then insertRows() builds the nodes by position
 * from it, so row numbers must follow the map's iteration order. removeRows() touches the nodes
 * alone, and removeUser() and removeMapping() erase the map entry before calling it.
 * updateMapping() combines these steps for a new, changed or renamed root and reports the result
 * by signal.
 */
#include "core/serverconfig/sandboxmappingsmodel.h"

#include "arch/Logger.h"

#include <QPersistentModelIndex>

#include <iterator>

using zx::velmorant::SandboxMapping;

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The row of a key, counted from the start of the map. A missing key gives the map's size, one
// past the last row.
template <typename Map>
int positionOf(const Map& map, const typename Map::key_type& key)
{
    return static_cast<int>(std::distance(map.begin(), map.find(key)));
}

} // namespace

QString sandboxPathText(const SandboxMapping::Path& path)
{
    if (path.kind == SandboxMapping::S3)
        return QStringLiteral("s3://") + fromUtf8(path.s3.bucketName) + fromUtf8(path.path);
    if (path.kind != SandboxMapping::FileSystem)
        return QString();
    if (!path.shareName.empty() && !path.userName.empty())
        return fromUtf8(path.userName) + QLatin1Char('@') + fromUtf8(path.path);
    return fromUtf8(path.path);
}

SandboxMappingsModel::Item::Item(QList<QVariant> values, Item* parent)
    : mValues(std::move(values)), mParent(parent)
{
}

// A node owns its children, so deleting the root frees the whole tree.
SandboxMappingsModel::Item::~Item()
{
    qDeleteAll(mChildren);
}

// Takes ownership of the child only when it returns true.
bool SandboxMappingsModel::Item::insertChild(int position, Item* child)
{
    if (position < 0 || position > mChildren.size())
        return false;
    child->mParent = this;
    mChildren.insert(position, child);
    return true;
}

bool SandboxMappingsModel::Item::removeChildren(int position, int count)
{
    if (position < 0 || count < 0 || position + count > mChildren.size())
        return false;
    // Each removal moves the later children up, so the same position is taken every time: removing
    // 2 at position 1 from a, b, c, d deletes b, then c.
    for (int i = 0; i < count; ++i)
        delete mChildren.takeAt(position);
    return true;
}

int SandboxMappingsModel::Item::row() const
{
    if (!mParent)
        return 0;
    return static_cast<int>(mParent->mChildren.indexOf(const_cast<Item*>(this)));
}

// The root is not shown as a row. Its three values are the header texts and also give the top
// level its 3 columns.
SandboxMappingsModel::SandboxMappingsModel(QObject* parent)
    : QAbstractItemModel(parent)
    , mRootItem(new Item({tr("User Name"), tr("Mapping Name"), tr("Path")}))
{
}

SandboxMappingsModel::~SandboxMappingsModel()
{
    delete mRootItem;
}

// An invalid index stands for the root, which lets the other methods treat the top level like any
// other parent.
SandboxMappingsModel::Item* SandboxMappingsModel::itemAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Item*>(index.internalPointer()) : mRootItem;
}

QModelIndex SandboxMappingsModel::index(int row, int column, const QModelIndex& parent) const
{
    // Columns are checked as views and testers expect, though the rows' widths differ.
    if (row < 0 || row >= rowCount(parent) || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    // The index carries the node's address, which itemAt() reads back, so an index must not be
    // used after its node is deleted.
    return createIndex(row, column, itemAt(parent)->child(row));
}

QModelIndex SandboxMappingsModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    // A user row hangs under the hidden root and therefore reports an invalid parent. A mapping
    // row reports its user in column 0, the column under which rowCount() finds children.
    Item* parentItem = itemAt(index)->parent();
    if (!parentItem || parentItem == mRootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int SandboxMappingsModel::rowCount(const QModelIndex& parent) const
{
    // Children hang under column 0 only, as views expect of a tree.
    if (parent.column() > 0)
        return 0;
    return itemAt(parent)->childCount();
}

int SandboxMappingsModel::columnCount(const QModelIndex& parent) const
{
    // The root holds 3 values and a row item 4, the last being the row's kind.
    return itemAt(parent)->valueCount();
}

QVariant SandboxMappingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Item* item = itemAt(index);
    const int kind = item->value(3).toInt();
    const int column = index.column();
    if (role == KindRole)
        return item->value(3);
    if (role == Qt::EditRole)
        return column <= 3 ? item->value(column) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    // The substitute texts are for display only. EditRole has already returned the raw, possibly
    // empty name, which serves as the key into the map.
    if (column == 0 && kind == UserRow && item->value(0).toString().isEmpty())
        return tr("All users");
    if (column == 1 && kind == MappingRow && item->value(1).toString().isEmpty())
        return QStringLiteral("/");
    return column <= 3 ? item->value(column) : QVariant();
}

bool SandboxMappingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    Item* item = itemAt(index);
    // User rows are read-only here, and an unchanged value returns false without a signal.
    if (item->value(3).toInt() != MappingRow || index.column() > 3 || item->value(index.column()) == value)
        return false;
    // Changes the node only; updateMapping() has written the path to the map before it calls this.
    item->setValue(index.column(), value);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant SandboxMappingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section <= 2)
        return mRootItem->value(section);
    return QVariant();
}

SandboxMappingsModel::Item* SandboxMappingsModel::makeUserItem(const std::string& userName)
{
    return new Item({fromUtf8(userName), QString(), QString(), int(UserRow)});
}

SandboxMappingsModel::Item* SandboxMappingsModel::makeMappingItem(const std::string& mappingName,
                                                                  const SandboxMapping::Path& path)
{
    return new Item({QString(), fromUtf8(mappingName), sandboxPathText(path), int(MappingRow)});
}

// The map must already hold the new entries: the rows are read from its positions row to row +
// count - 1, and a range past its end is refused.
bool SandboxMappingsModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || count < 1)
        return false;
    Item* parentItem = itemAt(parent);
    if (parentItem == mRootItem) {
        if (row + count > static_cast<int>(mMappings.size())) {
            LOG_ERROR("row + count goes beyond map size");
            return false;
        }
        beginInsertRows(parent, row, row + count - 1);
        auto user = std::next(mMappings.begin(), row);
        for (int i = 0; i < count; ++i, ++user)
            parentItem->insertChild(row + i, makeUserItem(user->first));
        endInsertRows();
        return true;
    }
    const auto found = mMappings.find(parentItem->value(0).toString().toStdString());
    // An unknown user counts as having 0 roots, so the range test below fails and the end iterator
    // is never dereferenced.
    const int rootCount = found == mMappings.end() ? 0 : static_cast<int>(found->second.roots.size());
    if (row + count > rootCount) {
        LOG_ERROR("row + count goes beyond map size");
        return false;
    }
    beginInsertRows(parent, row, row + count - 1);
    auto root = std::next(found->second.roots.begin(), row);
    for (int i = 0; i < count; ++i, ++root)
        parentItem->insertChild(row + i, makeMappingItem(root->first, root->second));
    endInsertRows();
    return true;
}

// Deletes nodes and leaves mMappings as it is, so the caller has to erase the matching entries
// itself.
bool SandboxMappingsModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (row < 0 || count < 1)
        return false;
    Item* parentItem = itemAt(parent);
    if (row + count > parentItem->childCount()) {
        LOG_ERROR("row + count goes beyond child count");
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    parentItem->removeChildren(row, count);
    endRemoveRows();
    return true;
}

void SandboxMappingsModel::setMappings(const Mappings& mappings)
{
    beginResetModel();
    mRootItem->removeChildren(0, mRootItem->childCount());
    mMappings = mappings;
    // The reset ends with an empty tree. The rows follow outside it because insertRows() sends its
    // own begin and end notices.
    endResetModel();
    int userRow = 0;
    for (const auto& [userName, mapping] : mMappings) {
        insertRows(userRow, 1);
        // insertRows() refuses a count of 0, so a user without roots is skipped.
        if (!mapping.roots.empty())
            insertRows(0, static_cast<int>(mapping.roots.size()), index(userRow, 0));
        ++userRow;
    }
}

QModelIndex SandboxMappingsModel::userIndex(const std::string& userName) const
{
    return index(positionOf(mMappings, userName), 0);
}

// The name picks the map entry and row with parent picks the node; both must mean the same user,
// or tree and map drift apart.
void SandboxMappingsModel::removeUser(const QString& userName, int row, const QModelIndex& parent)
{
    mMappings.erase(userName.toStdString());
    removeRows(row, 1, parent);
    emit deleteUserMapping(userName);
}

void SandboxMappingsModel::removeMapping(const QString& userName, const QString& mappingName, int row,
                                         const QModelIndex& parent)
{
    const auto user = mMappings.find(userName.toStdString());
    // A user's last root takes the user along. With 2 rows one root goes and updateUserMapping
    // reports what is left; with 1 row removeUser() runs and deleteUserMapping is sent instead.
    if (rowCount(parent) > 1 && user != mMappings.end()) {
        user->second.roots.erase(mappingName.toStdString());
        removeRows(row, 1, parent);
        emit updateUserMapping(user->second);
        return;
    }
    removeUser(userName, parent.row(), parent.parent());
}

bool SandboxMappingsModel::updateMapping(const QString& userName, const QString& mappingName,
                                         const SandboxMapping::Path& path, int row, const QModelIndex& parent)
{
    const std::string user = userName.toStdString();
    const std::string name = mappingName.toStdString();
    QString previousUser;
    QString previousName;
    // Persistent, because an insertion below may land ahead of the edited row and shift it.
    QPersistentModelIndex previousRow;
    if (row >= 0 && parent.isValid()) {
        // Read by EditRole, since the display texts "All users" and "/" would not match the stored
        // empty names.
        previousUser = parent.siblingAtColumn(0).data(Qt::EditRole).toString();
        previousRow = index(row, 0, parent);
        previousName = index(row, 1, parent).data(Qt::EditRole).toString();
    }
    const bool renamed = previousRow.isValid() && (previousUser != userName || previousName != mappingName);

    auto found = mMappings.find(user);
    // The name is taken. A rename onto it is refused before anything has changed; otherwise the
    // path stored under it is replaced.
    if (found != mMappings.end() && found->second.roots.count(name)) {
        if (renamed) {
            LOG_WARNING("Sandbox root \"%s\" of \"%s\" exists already; the edit of \"%s\" is not applied",
                        name.c_str(), user.c_str(), previousName.toStdString().c_str());
            return false;
        }
        found->second.roots[name] = path;
        const QModelIndex userRow = userIndex(user);
        setData(index(positionOf(found->second.roots, name), 2, userRow), sandboxPathText(path), Qt::EditRole);
    } else if (found != mMappings.end()) {
        // Stored first, as insertRows() reads the new root from the map.
        found->second.roots.emplace(name, path);
        insertRows(positionOf(found->second.roots, name), 1, userIndex(user));
    } else {
        SandboxMapping mapping;
        mapping.userName = user;
        mapping.roots.emplace(name, path);
        found = mMappings.emplace(user, std::move(mapping)).first;
        // The user's row has to exist before the root's row, because its index is the parent of
        // the second insertion.
        insertRows(positionOf(mMappings, user), 1);
        insertRows(0, 1, userIndex(user));
    }

    // The old root goes only after the new one is in. When a user's single root is renamed, the
    // user then has 2 rows, so removeMapping() drops the old root and not the whole user.
    if (renamed) {
        // Taken from the persistent index, since inserting a new user may have moved the row that
        // the parent argument names.
        const QModelIndex previousParent = previousRow.parent();
        removeMapping(previousUser, previousName, previousRow.row(), previousParent);
    }
    // The entry still exists: the removal above can delete a whole user only when that is a
    // different one.
    emit updateUserMapping(mMappings.at(user));
    return true;
}

// An unknown user or root gives a Path made from an empty string, not an error.
SandboxMapping::Path SandboxMappingsModel::mappingPath(const QString& userName, const QString& mappingName) const
{
    const auto user = mMappings.find(userName.toStdString());
    if (user == mMappings.end())
        return SandboxMapping::Path(std::string());
    const auto root = user->second.roots.find(mappingName.toStdString());
    if (root == user->second.roots.end())
        return SandboxMapping::Path(std::string());
    return root->second;
}
