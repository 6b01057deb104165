/*
 * Picks the incoming records to forget, without removing them itself. One pass sets expired
 * records aside and charges the rest to their user and, if they have one, their link; trim then
 * goes through the links and after them the users. Both rounds share one set of dropped ids, so
 * what a link gives up also relieves its user. Running records add bytes but are not candidates,
 * so an owner can stay over its byte limit.
 */
#include "server/transfer/incomingbudget.h"

#include <algorithm>
#include <set>

namespace {

struct Charge {
    size_t bytes = 0;
    // End time and id of each ended record, oldest first once sorted.
    std::vector<std::pair<uint64_t, std::string>> ended;
};

// Drops the oldest ended records of one owner until it keeps at most maxEnded of them and
// maxBytes in all.
void trim(Charge& charge, size_t maxEnded, size_t maxBytes, const std::map<std::string, size_t>& bytesOf,
          std::set<std::string>* drop)
{
    std::sort(charge.ended.begin(), charge.ended.end());
    size_t ended = charge.ended.size();
    // Takes off what an earlier round dropped, which would otherwise still count: if links gave up
    // 10 of a user's 70 ended records, 60 remain and a limit of 64 asks for no more.
    for (const auto& [endTime, id] : charge.ended) {
        if (drop->count(id)) {
            charge.bytes -= bytesOf.at(id);
            --ended;
        }
    }
    for (const auto& [endTime, id] : charge.ended) {
        if (ended <= maxEnded && charge.bytes <= maxBytes)
            break;
        if (drop->insert(id).second) {
            charge.bytes -= bytesOf.at(id);
            --ended;
        }
    }
}

} // namespace

std::vector<std::string> incomingToDrop(const std::map<std::string, std::shared_ptr<RecvTransfer>>& records,
                                        uint64_t nowMicros, const IncomingBudget& budget)
{
    std::set<std::string> drop;
    std::map<std::string, size_t> bytesOf;
    std::map<std::string, Charge> users;
    std::map<std::string, Charge> links;
    for (const auto& [id, transfer] : records) {
        const RecvTransferState state = transfer->state();
        const bool ended = state.status == "complete" || state.status == "error";
        // UINT64_MAX becomes 0 here, so an ended record that carries it sorts as the oldest.
        const uint64_t endTime = state.endTime == UINT64_MAX ? 0 : state.endTime;
        // The first comparison keeps the unsigned subtraction from wrapping when a record ended
        // after nowMicros was taken.
        if (ended && nowMicros > endTime && nowMicros - endTime >= budget.endedLifetimeMicros) {
            drop.insert(id);
            continue;
        }
        const size_t bytes = transfer->keptBytes();
        bytesOf[id] = bytes;
        std::vector<Charge*> owners = {&users[transfer->info.user]};
        if (!transfer->info.linkToken.empty())
            owners.push_back(&links[transfer->info.linkToken]);
        for (Charge* owner : owners) {
            owner->bytes += bytes;
            if (ended)
                owner->ended.emplace_back(endTime, id);
        }
    }
    for (auto& [token, charge] : links)
        trim(charge, budget.endedPerLink, budget.bytesPerLink, bytesOf, &drop);
    for (auto& [user, charge] : users)
        trim(charge, budget.endedPerUser, budget.bytesPerUser, bytesOf, &drop);
    return std::vector<std::string>(drop.begin(), drop.end());
}
