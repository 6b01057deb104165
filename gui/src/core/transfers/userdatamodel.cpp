/*
 * Presents a transfer's user data as a flat table with the key in column 0 and the value in column
 * 1. The model keeps its own copy, which setUserData replaces as a whole and setData changes one
 * value at a time. Rows follow the container's iteration order, so a row number is turned into an
 * entry by stepping from the beginning.
 */
#include "core/transfers/userdatamodel.h"

#include <iterator>

UserDataModel::UserDataModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

void UserDataModel::setUserData(const UserData& userData)
{
    // Equal data causes no reset, so views keep their selection and scroll position when the same
    // content is set again.
    if (userData == mUserData)
        return;
    beginResetModel();
    mUserData = userData;
    endResetModel();
}

int UserDataModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mUserData.size());
}

int UserDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QModelIndex UserDataModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column);
}

QModelIndex UserDataModel::parent(const QModelIndex&) const
{
    return {};
}

// The row must be below the entry count; data and setData make sure of it by checking the index
// first.
UserDataModel::UserData::const_iterator UserDataModel::entryAt(int row) const
{
    return std::next(mUserData.begin(), row);
}

QVariant UserDataModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto entry = entryAt(index.row());
    if (index.column() == 0)
        return QString::fromStdString(entry->first);
    if (index.column() == 1)
        return QString::fromStdString(entry->second);
    return {};
}

bool UserDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != 1
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    const auto entry = entryAt(index.row());
    // The key already exists, so no row is added or moved and reporting the one changed cell is
    // enough.
    mUserData[entry->first] = value.toString().toStdString();
    emit dataChanged(index, index, {role});
    return true;
}
