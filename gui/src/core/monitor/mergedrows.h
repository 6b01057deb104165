#pragma once

#include "core/monitor/reportingserver.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace monitor {

// The row each connection reported last for every transfer id, brought up to date one poll at a
// time in time proportional to that poll's rows: each row is looked up once, and the ids a
// connection no longer lists are found from its previous list by the poll number stamped on each
// of its rows. Not locked: the monitor guards it.
template <typename Row>
class MergedRows {
public:
    struct Report {
        MonitorId key = 0;
        std::shared_ptr<Row> row;
        uint64_t poll = 0;
    };
    // The rows of one id, one for each connection that lists it (nearly always one).
    struct Entry {
        std::vector<Report> reports;
    };
    // An id a merge touched: entry is null when no connection lists it any more. id stays valid
    // while the poll's rows and the merge's released rows are held.
    struct Touched {
        const std::string* id = nullptr;
        const Entry* entry = nullptr;
    };

    // Takes key's poll: each row that keep() lets through replaces key's earlier row of its id, and
    // key's rows of ids it no longer lists go. The rows let go are added to released, so that the
    // caller frees them when it likes.
    template <typename Keep>
    void merge(MonitorId key, const std::vector<std::shared_ptr<Row>>& rows, Keep keep, std::vector<Touched>& touched,
               std::vector<std::shared_ptr<Row>>& released)
    {
        const uint64_t poll = ++mPolls;
        std::vector<Entry*>& listed = mListed[key];
        const std::vector<Entry*> previous = std::exchange(listed, {});
        listed.reserve(rows.size());
        touched.reserve(touched.size() + rows.size());
        for (const std::shared_ptr<Row>& row : rows) {
            if (!keep(row))
                continue;
            Entry& entry = mEntries[row->transferId];
            Report* report = reportOf(entry, key);
            if (!report)
                report = &entry.reports.emplace_back(Report{key, nullptr, 0});
            if (report->poll == poll) { // listed twice in one poll: the last one counts
                released.push_back(std::exchange(report->row, row));
                continue;
            }
            if (report->row)
                released.push_back(std::exchange(report->row, row));
            else
                report->row = row;
            report->poll = poll;
            listed.push_back(&entry);
            touched.push_back({&row->transferId, &entry});
        }
        for (Entry* entry : previous) {
            const Report* report = reportOf(*entry, key);
            if (report->poll != poll)
                removeReport(*entry, key, touched, released);
        }
    }

    // All of key's rows go, as if it had listed nothing.
    void drop(MonitorId key, std::vector<Touched>& touched, std::vector<std::shared_ptr<Row>>& released)
    {
        const auto listed = mListed.find(key);
        if (listed == mListed.end())
            return;
        const std::vector<Entry*> entries = std::move(listed->second);
        mListed.erase(listed);
        touched.reserve(touched.size() + entries.size());
        for (Entry* entry : entries)
            removeReport(*entry, key, touched, released);
    }

    const Entry* find(const std::string& id) const
    {
        const auto it = mEntries.find(id);
        return it == mEntries.end() ? nullptr : &it->second;
    }

private:
    static Report* reportOf(Entry& entry, MonitorId key)
    {
        const auto it = std::find_if(entry.reports.begin(), entry.reports.end(), [key](const Report& s) { return s.key == key; });
        return it == entry.reports.end() ? nullptr : &*it;
    }

    void removeReport(Entry& entry, MonitorId key, std::vector<Touched>& touched,
                    std::vector<std::shared_ptr<Row>>& released)
    {
        Report* report = reportOf(entry, key);
        if (!report)
            return;
        released.push_back(std::move(report->row));
        const std::string* id = &released.back()->transferId;
        entry.reports.erase(entry.reports.begin() + (report - entry.reports.data()));
        if (!entry.reports.empty()) {
            touched.push_back({id, &entry});
            return;
        }
        mEntries.erase(*id);
        touched.push_back({id, nullptr});
    }

    std::unordered_map<std::string, Entry> mEntries;
    // The entries each connection listed in its last poll.
    std::unordered_map<MonitorId, std::vector<Entry*>> mListed;
    uint64_t mPolls = 0;
};

} // namespace monitor
