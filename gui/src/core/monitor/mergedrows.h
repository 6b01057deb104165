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
// time in time proportional to that poll's rows: each row is looked up once, first at the place
// after the previous row's in the connection's last list (servers list in a steady order), and
// by its id only when it is not there. A row that repeats the one kept in every value leaves the
// kept one in place and is not touched, so that nothing after the merge reads it again. Each
// report keeps its row's digest, so that a row whose digest matches is found the same without
// reading either record (a poll's records are too many to stay in the cache). The ids a
// connection no longer lists are found from its previous list by the poll number stamped on each
// of its rows, and only when fewer of them came again. Not locked: the monitor guards it.
template <typename Row>
class MergedRows {
public:
    struct Report {
        MonitorId key = 0;
        std::shared_ptr<Row> row;
        uint64_t digest = 0; // row's digest (0: none)
        uint64_t poll = 0;
        uint64_t touchedIn = 0; // the poll that last touched it
        size_t listedAt = 0;    // its place in the connection's list of that poll
    };
    // The rows of one id, one for each connection that lists it (nearly always one).
    struct Entry {
        const std::string* id = nullptr;
        std::vector<Report> reports;
    };
    // An id a merge touched: entry is null when no connection lists it any more. id stays valid
    // while the poll's rows and the merge's released rows are held.
    struct Touched {
        const std::string* id = nullptr;
        const Entry* entry = nullptr;
    };

    // Takes key's poll: each row that keep(row, sameDigest) lets through replaces key's earlier
    // row of its id unless same(kept, row, sameDigest) finds the two alike, and key's rows of ids
    // it no longer lists go. digestOf() gives a row's digest (0: none); sameDigest tells that the
    // row carries the digest of key's kept row of its id. The ids
    // whose rows came, went or were replaced are touched, and so is every id another connection
    // lists too (which of them speaks may have changed). The rows let go are added to released,
    // so that the caller frees them when it likes.
    template <typename Keep, typename DigestOf, typename Same>
    void merge(MonitorId key, const std::vector<std::shared_ptr<Row>>& rows, Keep keep, DigestOf digestOf, Same same,
               std::vector<Touched>& touched, std::vector<std::shared_ptr<Row>>& released)
    {
        const uint64_t poll = ++mPolls;
        Listed& listed = mListed[key];
        const uint64_t previousPoll = std::exchange(listed.poll, poll);
        // The previous list is kept in a spare vector: no allocation per poll once both are grown.
        std::swap(listed.entries, mPrevious);
        listed.entries.clear();
        listed.entries.reserve(rows.size());
        size_t listedAgain = 0;
        size_t next = 0; // where the previous list is looked at first
        for (const std::shared_ptr<Row>& row : rows) {
            const bool inPlace = next < mPrevious.size() && *mPrevious[next]->id == row->transferId;
            Entry* found = inPlace ? mPrevious[next] : findEntry(row->transferId);
            Report* report = found ? reportOf(*found, key) : nullptr;
            const uint64_t digest = digestOf(*row);
            const bool sameDigest = report && report->row && digest != 0 && digest == report->digest;
            if (!keep(row, sameDigest))
                continue;
            Entry& entry = found ? *found : entryOf(row->transferId);
            if (!report)
                report = &entry.reports.emplace_back(Report{key, nullptr, 0, 0, 0, 0});
            if (report->poll == poll) { // listed twice in one poll: the last one counts
                released.push_back(std::exchange(report->row, row));
                report->digest = digest;
                touch(*report, entry, poll, touched);
                continue;
            }
            if (report->poll == previousPoll) {
                ++listedAgain;
                next = report->listedAt + 1;
            }
            report->poll = poll;
            report->listedAt = listed.entries.size();
            listed.entries.push_back(&entry);
            if (report->row && (report->row == row || same(*report->row, *row, sameDigest))) {
                // The kept row holds the same values: the digest is its own too.
                report->digest = digest;
                if (entry.reports.size() > 1)
                    touch(*report, entry, poll, touched);
                continue;
            }
            if (report->row)
                released.push_back(std::exchange(report->row, row));
            else
                report->row = row;
            report->digest = digest;
            touch(*report, entry, poll, touched);
        }
        if (listedAgain != mPrevious.size()) {
            for (Entry* entry : mPrevious) {
                const Report* report = reportOf(*entry, key);
                if (report->poll != poll)
                    removeReport(*entry, key, touched, released);
            }
        }
        mPrevious.clear();
    }

    // All of key's rows go, as if it had listed nothing.
    void drop(MonitorId key, std::vector<Touched>& touched, std::vector<std::shared_ptr<Row>>& released)
    {
        const auto listed = mListed.find(key);
        if (listed == mListed.end())
            return;
        const std::vector<Entry*> entries = std::move(listed->second.entries);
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
    // The entries a connection listed in its last poll, and that poll's number.
    struct Listed {
        std::vector<Entry*> entries;
        uint64_t poll = 0;
    };

    Entry* findEntry(const std::string& id)
    {
        const auto it = mEntries.find(id);
        return it == mEntries.end() ? nullptr : &it->second;
    }

    Entry& entryOf(const std::string& id)
    {
        const auto [it, added] = mEntries.try_emplace(id);
        if (added)
            it->second.id = &it->first;
        return it->second;
    }

    static void touch(Report& report, const Entry& entry, uint64_t poll, std::vector<Touched>& touched)
    {
        if (std::exchange(report.touchedIn, poll) != poll)
            touched.push_back({&report.row->transferId, &entry});
    }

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
    std::unordered_map<MonitorId, Listed> mListed;
    std::vector<Entry*> mPrevious;
    uint64_t mPolls = 0;
};

} // namespace monitor
