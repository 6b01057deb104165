/*
 * Hands out temporary file names for a receiving connection and clears away what an interrupted
 * run left behind. newName opens the journal on first use, notes the folder in it and only then
 * returns a name, so a temporary can be found again through its journal. The destructor deletes
 * the journal after a normal end. removeLeftovers reads the journals that remain and deletes the
 * matching files in the folders they list.
 */
#include "server/transfer/partialfiles.h"

#include "server/secretfiles.h"

#include "arch/Logger.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// How long a noted folder may wait for the journal's next sync.
constexpr auto kSyncInterval = std::chrono::milliseconds(200);
// Folders remembered as noted, at most: a transfer into more folders notes some of them again,
// which costs a line of the journal, not memory without bound.
constexpr size_t kRememberedFolders = 4096;

// Empty when no random bytes can be had; openJournal turns that into an error instead of using a
// predictable name.
std::string randomHex()
{
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    // write may take only part of the text or be interrupted by a signal, so the loop goes on from
    // what has been written.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A folder that is gone, unreadable or itself a link gives an empty list, not an error. Names are
// collected first, so callers can delete files without changing a directory that is still being
// read.
std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    while (const dirent* item = ::readdir(dir)) {
        if (std::strncmp(item->d_name, prefix.c_str(), prefix.size()) == 0)
            names.push_back(item->d_name);
    }
    ::closedir(dir);
    return names;
}

// The temporaries of one journal (folders separated by NUL bytes) in the folders it lists.
void removeJournalled(const std::string& journalName, const std::string& text)
{
    // The dash keeps the journal itself out of the match, as its name ends where the dash would
    // stand.
    const std::string prefix = journalName + "-";
    std::set<std::string> folders;
    // Only text ended by a NUL counts: `/a`, NUL, `/b` yields just `/a`, so a folder cut short by
    // a crash is ignored. The set drops folders that were noted more than once.
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        folders.insert(text.substr(start, end - start));
    for (const std::string& folder : folders) {
        for (const std::string& name : namesIn(folder, prefix)) {
            if (::unlink((folder + "/" + name).c_str()) == 0)
                LOG_INFO("Removed the partial file %s/%s left by an interrupted transfer", folder.c_str(), name.c_str());
        }
    }
}

} // namespace

PartialFiles::PartialFiles(std::string stateFolder) : mStateFolder(std::move(stateFolder)) {}

PartialFiles::~PartialFiles()
{
    if (mJournal < 0)
        return;
    ::close(mJournal);
    ::unlink((mStateFolder + "/" + mJournalName).c_str());
}

bool PartialFiles::openJournal(std::string* error)
{
    const std::string name = randomHex();
    if (name.empty()) {
        *error = "Cannot make a temporary name.";
        return false;
    }
    if (!makePrivateFolder(mStateFolder, error))
        return false;
    mJournalName = kPrefix + name;
    const std::string path = mStateFolder + "/" + mJournalName;
    // O_EXCL makes an existing name an error instead of sharing another connection's journal. On
    // failure mJournal stays negative, so the next newName tries again with a fresh name.
    mJournal = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (mJournal < 0) {
        *error = "Cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // The journal's own name is durable before any temporary it covers exists.
    const int folder = ::open(mStateFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // Set back by a whole interval so that the first noted folder is synced at once.
    mLastSync = std::chrono::steady_clock::now() - kSyncInterval;
    return true;
}

bool PartialFiles::noteFolder(const std::string& localFolder, std::string* error)
{
    if (mFolders.count(localFolder) == 0) {
        if (!writeAll(mJournal, localFolder + '\0')) {
            *error = "Cannot note a temporary file in " + mStateFolder + ": " + std::strerror(errno);
            return false;
        }
        // Forgetting all folders only means that they are written again when next used; what the
        // journal already holds stays valid.
        if (mFolders.size() >= kRememberedFolders)
            mFolders.clear();
        mFolders.insert(localFolder);
        mUnsynced = true;
    }
    // In batches: a folder noted since the last sync waits for the next one at most this long.
    const auto now = std::chrono::steady_clock::now();
    // Checked for known folders too. A folder noted 50 ms after a sync is left waiting, and a call
    // at 200 ms or later syncs it.
    if (mUnsynced && now - mLastSync >= kSyncInterval) {
        ::fdatasync(mJournal);
        mUnsynced = false;
        mLastSync = now;
    }
    return true;
}

std::string PartialFiles::newName(const std::string& localFolder, std::string* error)
{
    if (mJournal < 0 && !openJournal(error))
        return {};
    if (!noteFolder(localFolder, error))
        return {};
    // The random journal name keeps connections apart and the counter keeps the files of one
    // apart: the names end in -1, -2 and so on.
    return mJournalName + "-" + std::to_string(++mCount);
}

// Must run before any connection opens a journal in this folder, since a journal in use looks just
// like a leftover. A journal that cannot be read is kept. The others are deleted after their
// temporaries, so a crash in between leaves the journal for the next start.
void PartialFiles::removeLeftovers(const std::string& stateFolder)
{
    for (const std::string& name : namesIn(stateFolder, kPrefix)) {
        const std::string path = stateFolder + "/" + name;
        std::string text;
        if (!readWholeFile(path, &text))
            continue;
        // A note of an earlier version names one temporary: the file carrying the note's name.
        const std::string ownName = "/" + name;
        // Such a note holds a full path without a NUL, ending in a slash and the note's own name.
        // Anything else, an empty journal included, is read as a list of folders.
        if (text.find('\0') == std::string::npos && text.size() > ownName.size()
            && text.compare(text.size() - ownName.size(), std::string::npos, ownName) == 0) {
            if (::unlink(text.c_str()) == 0)
                LOG_INFO("Removed the partial file %s left by an interrupted transfer", text.c_str());
        } else {
            removeJournalled(name, text);
        }
        ::unlink(path.c_str());
    }
}
