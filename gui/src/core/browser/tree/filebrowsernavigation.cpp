// FileBrowserModel: connection, roots, history and the current folder.

#include "core/browser/tree/filebrowsermodel.h"

#include "apiclient/ListingParser.h"
#include "arch/Logger.h"

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;

namespace {

// Two forms of one folder ("/a/b/" and "/a/b") are the same place.
bool sameFolder(const RemotePath& a, const RemotePath& b)
{
    return zx::velmorant::normalizePath(a, 0) == zx::velmorant::normalizePath(b, 0);
}

// The elements of a path that name something: the "." of a trailing separator left out.
std::vector<std::string> namedElements(const RemotePath& path)
{
    // A root kept as "/data/" would otherwise carry one element more than "/data" and fail the
    // prefix match in setStartPath.
    std::vector<std::string> elements = path.elements();
    if (!elements.empty() && elements.back() == ".")
        elements.pop_back();
    return elements;
}

bool beginsWithSingleSeparator(const std::string& text)
{
    // "/" and "/x" pass; "" and "//x" do not, so a doubled separator is not taken as "from the
    // root".
    return !text.empty() && zx::velmorant::isRemoteSeparator(text[0])
        && (text.size() == 1 || !zx::velmorant::isRemoteSeparator(text[1]));
}

} // namespace

// An empty path stands for the level above the roots. It comes either from an empty history or
// from an empty entry that navigateTo pushed.
RemotePath FileBrowserModel::currentFolder() const
{
    return mBackHistory.empty() ? RemotePath() : mBackHistory.back();
}

// Returns true only when the new connection is up and its roots could be listed. A null id keeps
// the location set before.
bool FileBrowserModel::setApi(zx::velmorant::SharedApi api, const Location::ID& id)
{
    // A wait on the connection that goes away ends now; its command ends on its own.
    if (api != mApi) {
        mCommands->abandon();
        // Loads that are still waiting compare this number after their wait and give up when it
        // has changed.
        ++mGeneration;
    }
    mApi = std::move(api);
    mDisconnectReported = false;
    mLoginEnded = false;
    if (!id.isNull())
        mLocationId = id;
    // listRoots reads the version again. If the server does not tell it, 0 stays, and renames and
    // moves use the older path form.
    mApiVersion = 0;
    // listRoots empties mRoots before it asks, so a failure here leaves no roots of the previous
    // connection behind.
    if (mApi && mApi->connected() && listRoots(mRoots)) {
        if (mConnectionState != Connected) {
            mListingCache.clear();
            mConnectionState = Connected;
        }
        return true;
    }
    if (mConnectionState != Disconnected) {
        clear();
        mListingCache.clear();
        mConnectionState = Disconnected;
    }
    return false;
}

// A repeated report of the same state changes nothing, so cached listings survive it. A real
// change always drops them, and clear() runs too unless the new state is Connected.
void FileBrowserModel::setConnectionState(int state)
{
    if (state == mConnectionState)
        return;
    if (state != Connected)
        clear();
    mListingCache.clear();
    mConnectionState = state;
}

// Asks for the server info first and the roots second. Whenever it returns false, roots is empty,
// so a caller that wants to keep its old list must pass a separate vector, as loadCurrentDirectory
// does.
bool FileBrowserModel::listRoots(std::vector<RemotePath>& roots)
{
    roots.clear();
    if (!hasUsableApi())
        return false;
    const CommandOutcome info = command([](API& api) {
        return CommandCycle::call(api, [](API& connection, APIResponse* response) {
            return connection.getServerInfo(response);
        });
    });
    if (info.status == CommandOutcome::Unreadable)
        return rootsUnreadable(info.reason, roots);
    // Without a connection, or once the wait is given up, the second command is not worth sending,
    // and no warning is raised here.
    if (info.status == CommandOutcome::Disconnected || info.status == CommandOutcome::Abandoned)
        return false;
    // A refused server info does not stop the listing; mApiVersion just keeps its value.
    if (info.done())
        info.response.returnValue.get("apiVersion", mApiVersion);
    const CommandOutcome outcome =
        redeem([](API& api, uint64_t& requestId, APIResponse* response) { return api.lsRootsAsync(requestId, response); });
    switch (outcome.status) {
    case CommandOutcome::Done: {
        std::vector<FileEntry> entries;
        try {
            // A reply without "lsRoots" leaves entries empty and still counts as success, with no
            // roots.
            if (const qv::JsonNode* listing = outcome.response.returnValue.childByKey("lsRoots"))
                zx::velmorant::parseListing(*listing, entries);
        } catch (const std::exception& error) {
            return rootsUnreadable(error.what(), roots);
        }
        for (const FileEntry& entry : entries)
            roots.push_back(entry.path);
        return true;
    }
    case CommandOutcome::Refused:
        warn(tr("Unable to retrieve roots listing") + QStringLiteral(": %1").arg(QString::fromStdString(outcome.reason)));
        return false;
    case CommandOutcome::Unreadable:
        return rootsUnreadable(outcome.reason, roots);
    default:
        return false;
    }
}

// Always returns false, so that listRoots can hand the result straight on.
bool FileBrowserModel::rootsUnreadable(const std::string& why, std::vector<RemotePath>& roots)
{
    LOG_WARNING("Unable to read the roots listing: %s", why.c_str());
    roots.clear();
    warn(tr("Unable to retrieve roots listing") + QStringLiteral(": %1").arg(QString::fromStdString(why)));
    return false;
}

// Rebuilds the rows for the last entry of the back history: from the cache if it is there, from
// the roots if the path is empty, otherwise from a server listing. True means this folder was
// shown or there was no usable connection. It is false when an ancestor had to be shown instead.
bool FileBrowserModel::loadCurrentDirectory(bool popOnFailure)
{
    // The tree and the history stay as the waiting command left them.
    if (isWaiting())
        return false;
    BusyScope busy(mBusy);
    clear();
    // Taken after clear() and before any command, so a difference later can only come from
    // something that happened during the wait.
    const uint64_t generation = mGeneration;
    emit filesListLoad(true, 0, 0);
    const RemotePath current = currentFolder();
    std::vector<FileEntry> entries;
    // The roots level is never looked up in the cache; it is listed anew on each visit.
    if (!current.empty() && mListingCache.lookup(current, entries)) {
        insertEntries(QModelIndex(), entries);
        return true;
    }
    if (!hasUsableApi()) {
        // Nothing to show, and nothing is loading any more.
        emit filesListLoad(false, 0, 0);
        return true;
    }
    if (current.empty()) {
        std::vector<RemotePath> roots;
        // A failed listing with an unchanged generation falls through and shows the roots known
        // from before.
        if (listRoots(roots))
            mRoots = roots;
        else if (generation != mGeneration)
            return false;
        for (const RemotePath& root : mRoots) {
            FileEntry entry;
            entry.path = root;
            entry.type = FileEntry::RootFolder;
            entries.push_back(std::move(entry));
        }
        insertEntries(QModelIndex(), entries);
        cacheChildren(QModelIndex());
        return true;
    }
    if (listDirectory(current, entries)) {
        insertEntries(QModelIndex(), entries);
        cacheChildren(QModelIndex());
        return true;
    }
    // Another load or a new connection took over while the listing waited.
    if (generation != mGeneration)
        return false;
    // Walks up until something loads. With /r, /r/a, /r/a/gone in the history, "gone" fails and is
    // popped, then /r/a is tried. The recursion ends at the latest when the history is empty,
    // because the roots branch above always returns.
    if (popOnFailure && !mBackHistory.empty()) {
        mBackHistory.pop_back();
        loadCurrentDirectory(true);
    }
    return false;
}

// Replaces the whole history with one entry per folder from the root down, so that back() climbs
// one level at a time. Root /data and saved path /data/a/b give /data, /data/a and /data/a/b.
bool FileBrowserModel::setStartPath(const RemotePath& savedPath)
{
    if (isWaiting())
        return false;
    mBackHistory.clear();
    mForwardHistory.clear();
    const std::vector<std::string> saved = namedElements(savedPath);
    RemotePath running;
    size_t shared = 0;
    // The root must hold the saved folder as a whole, element by element, so that a folder is
    // never looked for under another root that merely starts alike.
    for (const RemotePath& root : mRoots) {
        const std::vector<std::string> rootElements = namedElements(root);
        // A root without named elements would match every saved path. The size check must come
        // before std::equal, which reads as many saved elements as the root has.
        if (rootElements.empty() || rootElements.size() > saved.size()
            || !std::equal(rootElements.begin(), rootElements.end(), saved.begin()))
            continue;
        mBackHistory.push_back(root);
        running = root;
        shared = rootElements.size();
        break;
    }
    if (!mBackHistory.empty()) {
        for (size_t i = shared; i < saved.size(); ++i) {
            running /= RemotePath(saved[i]);
            mBackHistory.push_back(running);
        }
    }

    // No root holds the saved path, but there is just one root, so navigateTo opens that instead
    // of a list with a single row.
    if (mBackHistory.empty() && mRoots.size() == 1) {
        const bool navigated = navigateTo(RemotePath());
        emit navigationHistoryChanged();
        return navigated;
    }
    bool result;
    // If several roots exist and none matched, the history is empty and this lists the roots.
    // Nothing is popped on failure; navigateTo is tried with the roots level instead.
    if (loadCurrentDirectory(false)) {
        emit navigationChanged(currentFolder());
        result = true;
    } else {
        result = navigateTo(RemotePath());
    }
    emit navigationHistoryChanged();
    return result;
}

// An empty path means the roots level. The result tells whether the path could be resolved, not
// whether the folder could be listed: a failed listing still returns true.
bool FileBrowserModel::navigateTo(const RemotePath& path)
{
    if (isWaiting())
        return false;
    RemotePath target;
    if (!path.empty()) {
        RemotePath root;
        RemotePath relative;
        if (!resolveNavigationPath(path, root, relative))
            return false;
        target = root / relative;
    }
    if (target.empty() && mRoots.size() == 1)
        target = mRoots.front();
    // Going to the folder already shown adds no entry and loads nothing. An empty history is let
    // through, since currentFolder() is then empty and would equal an empty target.
    if (mBackHistory.empty() || !sameFolder(target, currentFolder())) {
        mBackHistory.push_back(target);
        // Tests path and not target, so a request for the roots level counts as one even when the
        // single root took its place. Going to a named folder leaves the forward history and the
        // cache alone.
        if (loadCurrentDirectory(true) && path.empty()) {
            mForwardHistory.clear();
            mListingCache.clear();
        }
        finishNavigation();
    }
    return true;
}

// Call it after the load, even a failed one: popping may have changed the current folder, and
// listeners must get the one that is really shown.
void FileBrowserModel::finishNavigation()
{
    emit navigationChanged(currentFolder());
    emit navigationHistoryChanged();
}

// Popping the last entry is allowed and leads to the roots level.
void FileBrowserModel::back()
{
    if (mBackHistory.empty() || isWaiting())
        return;
    mForwardHistory.push_back(mBackHistory.back());
    mBackHistory.pop_back();
    loadCurrentDirectory(true);
    finishNavigation();
}

// The entry moves over before the load. If its folder cannot be listed any more, the load pops it,
// and it is then in neither history.
void FileBrowserModel::forward()
{
    if (mForwardHistory.empty() || isWaiting())
        return;
    mBackHistory.push_back(mForwardHistory.back());
    mForwardHistory.pop_back();
    loadCurrentDirectory(true);
    finishNavigation();
}

void FileBrowserModel::refresh(const QModelIndex& index)
{
    if (isWaiting())
        return;
    BusyScope busy(mBusy);
    // Must come before the load, which would otherwise answer from the cache. All folders are
    // dropped, not just the refreshed one.
    mListingCache.clear();
    if (!index.isValid()) {
        loadCurrentDirectory(false);
        return;
    }
    FileBrowserItem* item = itemFor(index);
    if (!(item->entry.type & FileEntry::Folder))
        return;
    // beginRemoveRows takes an inclusive last row, so an empty folder would pass -1 here.
    if (!item->children.empty()) {
        ++mGeneration;
        beginRemoveRows(index, 0, item->childCount() - 1);
        item->deleteChildren();
        endRemoveRows();
    }
    loadChildren(index);
}

// The first match in list order wins. The pointer leads into mRoots and is valid only until that
// vector changes; null means no root matched.
const RemotePath* FileBrowserModel::findRoot(const RemotePath& path) const
{
    for (const RemotePath& root : mRoots) {
        if (RemotePath(path.string().substr(0, root.string().size())) == root)
            return &root;
    }
    return nullptr;
}

// Splits typed text into a known root and a path below it. With root /data and current folder
// /data/a, "/data/x" gives x, "b" gives a/b, "/b" gives b and "../c" gives c.
bool FileBrowserModel::resolveNavigationPath(const RemotePath& typed, RemotePath& root, RemotePath& relative)
{
    const RemotePath current = currentFolder();
    std::string rootPart;
    std::string relativePart;
    if (const RemotePath* found = findRoot(typed)) {
        rootPart = typed.string().substr(0, found->string().size());
        relativePart = typed.string().substr(rootPart.size());
    } else if (const RemotePath* currentRoot = findRoot(current)) {
        rootPart = current.string().substr(0, currentRoot->string().size());
        if (beginsWithSingleSeparator(typed.string()))
            relativePart = typed.string();
        else
            relativePart = (RemotePath(current.string().substr(rootPart.size())) / typed).string();
    } else {
        // With no current folder rootPart stays empty, which leads to the "Choose a root folder
        // first" warning below.
        rootPart = current.string();
        relativePart = typed.string();
    }
    const QString shown = QString::fromStdString(typed.string());
    // The known root is already cut off, so a root name left here belongs to a root that is not in
    // mRoots.
    if (!RemotePath(relativePart).rootName().empty()) {
        warn(tr("%1: Input path cannot contain a root path (e.g. drive letter).").arg(shown));
        return false;
    }
    if (rootPart.empty()) {
        warn(tr("%1: Cannot navigate to path. Choose a root folder first.").arg(shown));
        return false;
    }
    // Leading separators must go, so that the rest joins below the root. Text of separators alone
    // gives an empty path, meaning the root itself.
    const size_t named = relativePart.find_first_not_of("/\\");
    root = RemotePath(rootPart);
    relative = lexicallyNormal(RemotePath(named == std::string::npos ? std::string() : relativePart.substr(named)));
    return true;
}

// Works on the text alone and asks no server. A ".." with nothing left to drop is ignored, so the
// result cannot climb above the root: a/../../b becomes b.
RemotePath FileBrowserModel::lexicallyNormal(const RemotePath& path)
{
    std::vector<std::string> kept;
    for (const std::string& element : path.elements()) {
        if (element == ".")
            continue;
        if (element == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(element);
    }
    RemotePath result;
    for (const std::string& element : kept)
        result /= RemotePath(element);
    return result;
}
