#pragma once

#include <QStandardItemModel>

#include <map>
#include <string>
#include <vector>

namespace qv {
class JsonNode;
}

// One server user or group with wrangler rights.
struct WranglerInfo {
    std::vector<std::string> names;
    bool superuser = false;
};
using WranglerMap = std::map<std::string, WranglerInfo>;

// The category key ("users" or "groups") of a getWranglers reply; empty when it is missing or
// not a mapping (logged).
WranglerMap readWranglerMap(const qv::JsonNode& node, const std::string& key);

// The wranglers as a tree: the categories "Users" and "Groups", under each one row per wrangler
// in id order with its id, superuser mark and names.
class WranglersModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Category { UsersRow = 0, GroupsRow = 1 };

    explicit WranglersModel(QObject* parent = nullptr);

    // Replaces both categories.
    void setWranglers(const WranglerMap& users, const WranglerMap& groups);

    static QString categoryTitle(int row);

private:
    void addCategory(int row, const WranglerMap& wranglers);
};
