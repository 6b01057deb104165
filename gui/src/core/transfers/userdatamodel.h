#pragma once

#include <QAbstractItemModel>

#include <map>
#include <string>

// A transfer's user data as a flat key/value table, ordered by key.
class UserDataModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using UserData = std::map<std::string, std::string>;

    explicit UserDataModel(QObject* parent = nullptr);

    // An equal map changes nothing, so selection and column widths survive the monitor's polls.
    void setUserData(const UserData& userData);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    UserData::const_iterator entryAt(int row) const;

    UserData mUserData;
};
