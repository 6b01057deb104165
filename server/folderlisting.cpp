#include "server/folderlisting.h"

#include "server/helddescriptor.h"
#include "server/sandbox.h"
#include "server/utf8text.h"

#include "arch/JsonWriter.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A folder listing is described by one thread per this many entries, and by at most so many.
constexpr size_t kEntriesPerThread = 50000;
constexpr size_t kMostListingThreads = 4;

// Who the server runs as, fixed for its life.
struct ServerUser {
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    std::vector<gid_t> groups;

    ServerUser()
    {
        const int count = ::getgroups(0, nullptr);
        groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
        if (count > 0 && ::getgroups(count, groups.data()) != count)
            groups.clear();
    }
    bool inGroup(gid_t group) const
    {
        return group == gid || std::find(groups.begin(), groups.end(), group) != groups.end();
    }
};

// Read 4, write 2 and execute (search) 1 for the server's own user, from the mode bits of the one
// stat a listing makes anyway, as the kernel's own check reads them.
int32_t accessBits(const struct stat& info)
{
    static const ServerUser sUser;
    if (sUser.uid == 0) // read and write anything; execute what anyone may, search every folder
        return 6 | ((info.st_mode & 0111) || S_ISDIR(info.st_mode) ? 1 : 0);
    const unsigned shift = info.st_uid == sUser.uid ? 6 : sUser.inGroup(info.st_gid) ? 3 : 0;
    return static_cast<int32_t>((info.st_mode >> shift) & 7);
}

void fillFromStat(const struct stat& info, ListingEntry* entry)
{
    if (S_ISDIR(info.st_mode)) {
        entry->type |= kEntryFolder;
    } else if (S_ISREG(info.st_mode)) {
        entry->type |= kEntryFile;
        entry->size = static_cast<uint64_t>(info.st_size);
    } else {
        // Devices, pipes and sockets are nothing to transfer.
        entry->type |= kEntryFile | kEntryNeverShown;
    }
    entry->mtime = info.st_mtim.tv_sec;
    entry->mtimeus = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000u
        + static_cast<uint64_t>(info.st_mtim.tv_nsec / 1000);
}

void appendNumber(std::string& text, uint64_t number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(digits, end);
}

// The rows of the binary listing ("name|type|feature|size|mtime|mtimeus|access|hash" separated by
// line feeds), base64-encoded as they are made: the rows are never held whole.
std::string base64Rows(const std::vector<ListingEntry>& entries)
{
    constexpr size_t kPiece = 3 * 16384; // a multiple of 3, so that pieces encode alone
    std::string encoded;
    size_t estimate = 0;
    for (const ListingEntry& entry : entries)
        estimate += entry.name.size() + entry.hash.size() + 64;
    encoded.reserve(estimate / 3 * 4 + 4);
    std::string pending;
    pending.reserve(2 * kPiece);
    const auto encode = [&](size_t length) {
        const size_t at = encoded.size();
        encoded.resize(at + 4 * ((length + 2) / 3) + 1);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data() + at),
                                            reinterpret_cast<const unsigned char*>(pending.data()),
                                            static_cast<int>(length));
        encoded.resize(at + static_cast<size_t>(written));
        pending.erase(0, length);
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry& entry = entries[i];
        if (i > 0)
            pending += '\n';
        pending += isUtf8(entry.name) ? entry.name : utf8Replaced(entry.name);
        for (uint64_t number : {uint64_t(entry.type), uint64_t(entry.feature), entry.size}) {
            pending += '|';
            appendNumber(pending, number);
        }
        pending += '|';
        pending += std::to_string(entry.mtime);
        pending += '|';
        appendNumber(pending, entry.mtimeus);
        pending += '|';
        pending += std::to_string(entry.access);
        pending += '|';
        pending += entry.hash;
        if (pending.size() >= kPiece)
            encode(pending.size() / 3 * 3);
    }
    encode(pending.size());
    return encoded;
}

const EVP_MD* digestFor(const std::string& type)
{
    if (type == "sha1")
        return EVP_sha1();
    if (type == "md5" || type == "s3")
        return EVP_md5();
    return nullptr;
}

} // namespace

namespace {

// Describes entryName in folderFd, all but the name; belowRoot names it from the root and is asked
// for only when the entry is a link.
template <typename BelowRoot>
bool describeAt(int folderFd, const char* entryName, int rootFd, BelowRoot belowRoot, ListingEntry* entry, int* error)
{
    struct stat info {};
    if (::fstatat(folderFd, entryName, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        return false;
    }
    *entry = ListingEntry();
    if (!S_ISLNK(info.st_mode)) {
        fillFromStat(info, entry);
        entry->access = accessBits(info);
        return true;
    }
    entry->type = kEntryLink;
    entry->mtime = info.st_mtim.tv_sec;
    entry->mtimeus = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000u
        + static_cast<uint64_t>(info.st_mtim.tv_nsec / 1000);
    // The target is found beneath the root's descriptor and described through what was opened,
    // so no name swapped in meanwhile can lead the description outside.
    const HeldDescriptor target(openInsideRoot(rootFd, belowRoot(), O_PATH | O_CLOEXEC));
    struct stat targetInfo {};
    if (target.fd() >= 0 && ::fstat(target.fd(), &targetInfo) == 0) {
        fillFromStat(targetInfo, entry);
        entry->access = accessBits(targetInfo);
    }
    return true;
}

} // namespace

bool describeEntry(int folderFd, const std::string& entryName, int rootFd, const std::string& belowRoot,
                   std::string name, ListingEntry* entry, int* error)
{
    if (!describeAt(folderFd, entryName.c_str(), rootFd, [&] { return belowRoot; }, entry, error))
        return false;
    entry->name = std::move(name);
    return true;
}

int openFolderAt(int folderFd, const std::string& name, int* error)
{
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        *error = errno;
    return fd;
}

bool listFolder(int folderFd, int rootFd, const std::string& folderBelowRoot, std::vector<ListingEntry>* entries,
                int* error)
{
    const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        *error = errno;
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.emplace_back(name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError) {
        *error = readError;
        return false;
    }

    // Entries are described in the order the folder hands them out, the order in which their
    // inodes are best read, and put in name order afterwards. The stat calls are nearly all the
    // cost, so a large folder is described by a few threads side by side.
    const std::string prefix = folderBelowRoot == "." ? std::string() : folderBelowRoot + "/";
    std::vector<ListingEntry> found(names.size());
    // errno of each entry that could not be described, 0 for the others.
    std::vector<int> failed(names.size(), 0);
    const auto describeSlice = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const auto belowRoot = [&] { return prefix + names[i]; };
            describeAt(folderFd, names[i].c_str(), rootFd, belowRoot, &found[i], &failed[i]);
        }
    };
    const size_t threads = std::clamp<size_t>(names.size() / kEntriesPerThread, 1, kMostListingThreads);
    const size_t slice = (names.size() + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        const size_t begin = t * slice;
        const size_t end = std::min(names.size(), begin + slice);
        try {
            helpers.emplace_back(describeSlice, begin, end);
        } catch (const std::system_error&) {
            describeSlice(begin, end); // no thread to be had: this one does it
        }
    }
    describeSlice(0, std::min(names.size(), slice));
    for (std::thread& helper : helpers)
        helper.join();

    // An entry removed while the folder is read is simply not listed; any other failure (the
    // folder's permissions changed meanwhile) fails the listing rather than shorten it unseen.
    std::vector<uint32_t> order;
    order.reserve(names.size());
    for (uint32_t i = 0; i < names.size(); ++i) {
        if (failed[i] != 0 && failed[i] != ENOENT) {
            *error = failed[i];
            return false;
        }
        if (failed[i] == 0)
            order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
    entries->clear();
    entries->reserve(order.size());
    for (uint32_t i : order) {
        found[i].name = std::move(names[i]);
        entries->push_back(std::move(found[i]));
    }
    return true;
}

// A name on disk may be any bytes; a listing is JSON text, which must be UTF-8, so bytes that
// are not show as U+FFFD.
void writeEntryObject(JsonWriter& writer, const ListingEntry& entry)
{
    writer.StartObject();
    if (isUtf8(entry.name)) {
        zx::velmorant::writeFileListingEntryMembers(writer, entry);
    } else {
        ListingEntry shown = entry;
        shown.name = utf8Replaced(entry.name);
        zx::velmorant::writeFileListingEntryMembers(writer, shown);
    }
    writer.Key("feature");
    writer.Uint(entry.feature);
    writer.EndObject();
}

void writeListingNode(JsonWriter& writer, const std::string& path, const std::vector<ListingEntry>& entries,
                      bool binary)
{
    const bool rowsAreSafe = std::none_of(entries.begin(), entries.end(), [](const ListingEntry& entry) {
        return entry.name.find('\n') != std::string::npos;
    });
    writer.StartObject();
    writer.Key("path");
    writer.String(utf8Replaced(path));
    if (binary && rowsAreSafe) {
        writer.Key("filelist");
        writer.String(base64Rows(entries));
    } else {
        writer.Key("files");
        writer.StartArray();
        for (const ListingEntry& entry : entries)
            writeEntryObject(writer, entry);
        writer.EndArray();
    }
    writer.EndObject();
}

const std::vector<std::string>& supportedHashTypes()
{
    static const std::vector<std::string> sTypes = {"sha1", "md5", "s3"};
    return sTypes;
}

bool isSupportedHashType(const std::string& type)
{
    return digestFor(type) != nullptr;
}

bool fileDigest(int folderFd, const std::string& name, const std::string& type, std::string* hex, int* error,
                const std::function<bool()>& stop)
{
    const EVP_MD* md = digestFor(type);
    if (!md) {
        *error = EINVAL;
        return false;
    }
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, md, nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
        if (stop && stop()) {
            *error = ECANCELED;
            ok = false;
            break;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ok = EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(n)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    ::close(fd);
    if (!ok) {
        if (*error == 0)
            *error = EIO;
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    hex->clear();
    for (unsigned int i = 0; i < length; ++i) {
        *hex += kDigits[digest[i] >> 4];
        *hex += kDigits[digest[i] & 15];
    }
    return true;
}
