#pragma once

#include "apiclient/SandboxMapping.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <map>
#include <string>

// A server's sandbox mappings as a two-level tree: one row per server user, under it one row per
// named root with its path. Rows are built from mMappings, never invented; every change of a
// user's mapping is reported by a signal, from which the owner builds its pending change set.
class SandboxMappingsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Marks a row's kind in the role KindRole.
    enum RowKind { MappingRow = 1, UserRow = 2 };
    static constexpr int KindRole = Qt::UserRole + 1;

    class Item {
    public:
        Item(QList<QVariant> values, Item* parent = nullptr);
        ~Item();
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;

        bool insertChild(int position, Item* child);
        bool removeChildren(int position, int count);
        Item* child(int position) const { return mChildren.value(position); }
        int childCount() const { return static_cast<int>(mChildren.size()); }
        int valueCount() const { return static_cast<int>(mValues.size()); }
        QVariant value(int column) const { return mValues.value(column); }
        void setValue(int column, const QVariant& value) { mValues[column] = value; }
        Item* parent() const { return mParent; }
        int row() const;

    private:
        QList<Item*> mChildren;
        QList<QVariant> mValues;
        Item* mParent;
    };

    using Mappings = std::map<std::string, zx::velmorant::SandboxMapping>;

    explicit SandboxMappingsModel(QObject* parent = nullptr);
    ~SandboxMappingsModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The stored mappings, as the owner filled them and as edits changed them.
    Mappings& mappings() { return mMappings; }
    const Mappings& mappings() const { return mMappings; }
    // Replaces the stored mappings and rebuilds every row from them.
    void setMappings(const Mappings& mappings);

    void removeUser(const QString& userName, int row, const QModelIndex& parent);
    void removeMapping(const QString& userName, const QString& mappingName, int row, const QModelIndex& parent);
    // The editor's result: row and parent name the edited mapping row, a negative row a new one.
    // False when the edit would take an existing root's name from another row: that root is kept.
    bool updateMapping(const QString& userName, const QString& mappingName,
                       const zx::velmorant::SandboxMapping::Path& path, int row, const QModelIndex& parent);
    zx::velmorant::SandboxMapping::Path mappingPath(const QString& userName, const QString& mappingName) const;

signals:
    void deleteUserMapping(QString username);
    // The argument is the model's own entry; receivers copy it.
    void updateUserMapping(zx::velmorant::SandboxMapping& mapping);

private:
    Item* itemAt(const QModelIndex& index) const;
    QModelIndex userIndex(const std::string& userName) const;
    static Item* makeUserItem(const std::string& userName);
    static Item* makeMappingItem(const std::string& mappingName, const zx::velmorant::SandboxMapping::Path& path);

    Item* mRootItem;
    Mappings mMappings;
};

// How a root's path reads in the list: s3://<bucket><path>, <share user>@<path>, or the path.
QString sandboxPathText(const zx::velmorant::SandboxMapping::Path& path);
