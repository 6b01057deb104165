// The model's listings: a folder's children loaded, checked and inserted, listings fetched ahead
// for folders about to open, and the cache of what was listed.
#include "core/browser/tree/filebrowsermodel.h"

#include "apiclient/ListingParser.h"
#include "arch/Logger.h"
#include "arch/Time.h"
#include "core/values/shownpath.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

// A row must name something inside the folder that was listed: a name such as "..", or one that
// holds a separator, would let a later rename, delete or transfer act outside it.
bool isInsideFolder(const FileEntry& entry, const std::string& folderGeneric)
{
    if (entry.type & FileEntry::RootFolder)
        return true;
    const std::string_view text = entry.path.genericString();
    const bool slashEnded = !folderGeneric.empty() && folderGeneric.back() == '/';
    // The prefix covers the folder and one separator. "/home" has 5 characters, so prefix is 6 and
    // "/home/a.txt" leaves "a.txt"; "/" already ends in its separator, so prefix stays 1 and
    // "/a.txt" leaves "a.txt".
    const size_t prefix = folderGeneric.size() + (slashEnded ? 0 : 1);
    if (!folderGeneric.empty()) {
        // The length test comes first: it turns away the folder itself and keeps the index
        // folderGeneric.size() inside the text. The separator test stops paths that merely begin
        // alike, as "/homework/x" does with "/home", where the character at 5 is 'w'.
        if (text.size() <= prefix || text.compare(0, folderGeneric.size(), folderGeneric) != 0
            || (!slashEnded && text[folderGeneric.size()] != '/'))
            return false;
    }
    // With a known folder the whole rest of the path is the name, so "/home/a/b" leaves "a/b" and
    // fails on its separator. Without a folder, only the last element can be checked.
    const std::string_view name = folderGeneric.empty() ? FileBrowserModel::nameOf(entry.path) : text.substr(prefix);
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

} // namespace

void FileBrowserModel::loadChildren(const QModelIndex& index)
{
    if (!index.isValid() || isWaiting())
        return;
    BusyScope busy(mBusy);
    const RemotePath path = itemFor(index)->entry.path;
    if (path.empty())
        return;
    std::vector<FileEntry> entries;
    // Cached entries go through insertEntries just as fresh ones do, because prefetchListings
    // stores what the server sent without applying isShown or isInsideFolder.
    if (mListingCache.lookup(path, entries)) {
        insertEntries(index, entries);
        return;
    }
    // listDirectory waits in an event loop, where the tree can be rebuilt. command() then gives
    // Abandoned and this returns false, so a stale index is not used below. Caching reads the rows
    // back from the item, so it has to follow insertEntries.
    if (listDirectory(zx::velmorant::normalizePath(path, FileEntry::Folder), entries)) {
        insertEntries(index, entries);
        cacheChildren(index);
    }
}

// On success the loading state raised here stays on, and insertEntries ends it once the caller
// hands over the entries. The failure branches end it themselves, except for a lost connection,
// where reportDisconnect has done so inside command().
bool FileBrowserModel::listDirectory(const RemotePath& folder, std::vector<FileEntry>& entries)
{
    if (!hasUsableApi())
        return false;
    const std::string wire = wirePath(folder, FileEntry::Folder);
    emit filesListLoad(true, 0, 0);
    const CommandOutcome outcome = redeem([wire](API& api, uint64_t& requestId, APIResponse* response) {
        const std::string binary = "binary";
        return api.lsAsync(wire, false, requestId, response, &binary);
    });
    switch (outcome.status) {
    case CommandOutcome::Done:
        try {
            // An answer without an "ls" node adds nothing and still counts as success, which shows
            // as an empty folder.
            if (const qv::JsonNode* listing = outcome.response.returnValue.childByKey("ls"))
                zx::velmorant::parseListing(*listing, entries);
        } catch (const std::exception& error) {
            return listingUnreadable(wire, error.what(), entries);
        }
        return true;
    case CommandOutcome::Refused: {
        // A refused listing ends the loading state too, so a view never waits for it.
        emit filesListLoad(false, 0, 0);
        warn(tr("Unable to retrieve file listing for")
             + QStringLiteral(" '%1': %2").arg(shownPath(folder), QString::fromStdString(outcome.reason)));
        return false;
    }
    case CommandOutcome::Unreadable:
        return listingUnreadable(wire, outcome.reason, entries);
    case CommandOutcome::Abandoned:
        // Given up: nothing is loading any more (a loss says so where it is reported).
        emit filesListLoad(false, 0, 0);
        return false;
    default:
        return false;
    }
}

bool FileBrowserModel::listingUnreadable(const std::string& wire, const std::string& why, std::vector<FileEntry>& entries)
{
    LOG_WARNING("Unable to read the listing of %s: %s", wire.c_str(), why.c_str());
    // The parser may have appended entries before it threw, so a partial listing is dropped
    // instead of being left to the caller.
    entries.clear();
    emit filesListLoad(false, 0, 0);
    warn(tr("Unable to retrieve file listing for")
         + QStringLiteral(" '%1': %2").arg(QString::fromStdString(wire), QString::fromStdString(why)));
    return false;
}

void FileBrowserModel::prefetchListings(const std::vector<RemotePath>& folders)
{
    // Listings are cached only below a current folder (as cacheChildren does).
    if (mBackHistory.empty() || !hasUsableApi())
        return;
    BusyScope busy(mBusy);
    std::vector<RemotePath> wanted;
    std::vector<std::string> wires;
    for (const RemotePath& folder : folders) {
        if (folder.empty() || mListingCache.contains(folder))
            continue;
        // wanted and wires grow together, so one number i means the same folder in both, in sent
        // and in answers.
        wanted.push_back(folder);
        wires.push_back(wirePath(folder, FileEntry::Folder));
    }
    // Filled on the command thread, read here only once the job has ended.
    auto answers = std::make_shared<std::vector<APIResponse>>(wires.size());
    const CommandOutcome outcome = command([wires, answers](API& api) {
        return CommandCycle::guarded([&] {
            const std::string binary = "binary";
            std::vector<std::pair<size_t, uint64_t>> sent;
            for (size_t i = 0; i < wires.size(); ++i) {
                uint64_t requestId = 0;
                APIResponse response;
                if (api.lsAsync(wires[i], false, requestId, &response, &binary))
                    sent.emplace_back(i, requestId);
            }
            // A folder whose listing fails is left out: opening it lists it again and reports the failure.
            for (const auto& [i, requestId] : sent)
                api.getRequestResult(requestId, &(*answers)[i]);
            return CommandOutcome();
        });
    });
    if (outcome.status == CommandOutcome::Unreadable)
        LOG_WARNING("Unable to read the listings ahead: %s", outcome.reason.c_str());
    if (!outcome.done())
        return;
    // One try spans the loop: a listing that cannot be parsed stops the rest, while those stored
    // before it stay in the cache.
    try {
        for (size_t i = 0; i < wanted.size(); ++i) {
            const APIResponse& response = (*answers)[i];
            if (!response.success)
                continue;
            std::vector<FileEntry> entries;
            if (const qv::JsonNode* listing = response.returnValue.childByKey("ls"))
                zx::velmorant::parseListing(*listing, entries);
            // The key is the folder's path as given, not its wire form, since loadChildren looks
            // up an entry's own path.
            mListingCache.store(wanted[i], std::move(entries));
            mListingExpiry->start();
        }
    } catch (const std::exception& error) {
        LOG_WARNING("Unable to read the listings ahead: %s", error.what());
    }
}

std::string FileBrowserModel::wirePath(const RemotePath& path, unsigned options) const
{
    return zx::velmorant::normalizePath(path, options).genericString();
}

bool FileBrowserModel::isShown(const FileEntry& entry) const
{
    // The order settles conflicts: NeverShown beats AlwaysShown, and root folders and AlwaysShown
    // entries skip the filters below, so an AlwaysShown ".cache" appears even with hidden entries
    // switched off.
    if (entry.type & FileEntry::NeverShown)
        return false;
    if (entry.type & (FileEntry::RootFolder | FileEntry::AlwaysShown))
        return true;
    if (((entry.type & FileEntry::File) && !mShowFiles) || ((entry.type & FileEntry::SymbolicLink) && !mShowSymlinks))
        return false;
    if (!mShowHidden && !entry.path.empty()) {
        const std::string_view name = nameOf(entry.path);
        if (!name.empty() && name.front() == '.')
            return false;
    }
    return mShowNoAccess || entry.access != 0;
}

void FileBrowserModel::insertEntries(const QModelIndex& parent, const std::vector<FileEntry>& entries)
{
    FileBrowserItem* parentItem = itemFor(parent);
    const int64_t start = monotonicMicroseconds();
    // An invalid parent with an empty history is the list of server roots, which has no folder to
    // check the entries against.
    const std::string folder = parent.isValid() || !mBackHistory.empty() ? pathOf(parent).genericString()
                                                                          : std::string();
    // One pass decides every row, so the insertion is announced as one block.
    std::vector<char> accepted(entries.size());
    size_t count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        accepted[i] = isShown(entries[i]) && isInsideFolder(entries[i], folder);
        count += accepted[i];
    }
    emit filesListLoad(true, 0, count);
    // Qt needs a non-empty range for an insertion. With 2 rows present and 3 accepted the range is
    // 2 to 4; with none accepted it would end before it begins.
    if (count > 0) {
        const int first = parentItem->childCount();
        beginInsertRows(parent, first, first + int(count) - 1);
        parentItem->children.reserve(parentItem->children.size() + count);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!accepted[i])
                continue;
            auto item = std::make_unique<FileBrowserItem>(entries[i], parentItem);
            // An unopened folder gets one placeholder child, so views offer to expand it and
            // fetchMore can tell that it has not been listed.
            if (entries[i].type & FileEntry::Folder)
                item->children.push_back(std::make_unique<FileBrowserItem>(FileEntry(), item.get()));
            parentItem->children.push_back(std::move(item));
        }
        endInsertRows();
    }
    // Sent even when no row was accepted, so that the loading state ends for an empty folder too.
    emit filesListLoad(false, count, count);
    LOG_DEBUG("Time consumed to load the list of : %llu is : %llu micro-seconds", (unsigned long long)entries.size(),
              (unsigned long long)(monotonicMicroseconds() - start));
}

void FileBrowserModel::cacheChildren(const QModelIndex& index)
{
    if (mBackHistory.empty())
        return;
    // pathOf gives the current folder for an invalid index, so the top level can be cached as
    // well.
    const RemotePath key = pathOf(index);
    if (key.empty())
        return;
    const FileBrowserItem* item = itemFor(index);
    std::vector<FileEntry>& cached = mListingCache.entryFor(key, item->children.size());
    mListingExpiry->start();
    for (size_t i = 0; i < cached.size(); ++i) {
        const FileEntry& entry = item->children[i]->entry;
        FileEntry& copy = cached[i];
        copy.path = entry.path;
        // The hash is emptied, so rows built from this copy start without one.
        copy.hash.clear();
        copy.type = entry.type;
        copy.feature = entry.feature;
        copy.access = entry.access;
        copy.size = entry.size;
        copy.mtime = entry.mtime;
        copy.mtimeus = entry.mtimeus;
    }
}
