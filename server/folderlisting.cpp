#include "server/folderlisting.h"

#include "server/helddescriptor.h"
#include "server/sandbox.h"

#include "arch/JsonWriter.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool allowed(int folderFd, const std::string& name, int mode)
{
    return ::faccessat(folderFd, name.c_str(), mode, AT_EACCESS) == 0;
}

int32_t accessBits(int folderFd, const std::string& name)
{
    // A check of several modes passes only when each would: the usual entries (open folders,
    // writable files) are answered by one or two checks instead of three.
    if (allowed(folderFd, name, R_OK | W_OK | X_OK))
        return 7;
    if (allowed(folderFd, name, R_OK | W_OK))
        return 6;
    int32_t bits = 0;
    if (allowed(folderFd, name, R_OK))
        bits |= 4;
    if (allowed(folderFd, name, W_OK))
        bits |= 2;
    if (allowed(folderFd, name, X_OK))
        bits |= 1;
    return bits;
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

// The access bits of what an open descriptor names, by the kernel's own link to it.
int32_t accessBitsOf(int fd)
{
    return accessBits(AT_FDCWD, "/proc/self/fd/" + std::to_string(fd));
}

std::string binaryRows(const std::vector<ListingEntry>& entries)
{
    std::string rows;
    for (const ListingEntry& entry : entries) {
        if (!rows.empty())
            rows += '\n';
        rows += entry.name;
        for (uint64_t number : {uint64_t(entry.type), uint64_t(entry.feature), entry.size})
            rows += '|' + std::to_string(number);
        rows += '|' + std::to_string(entry.mtime) + '|' + std::to_string(entry.mtimeus) + '|'
            + std::to_string(entry.access) + '|' + entry.hash;
    }
    return rows;
}

std::string base64(const std::string& data)
{
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    text.resize(static_cast<size_t>(length));
    return text;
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

bool describeEntry(int folderFd, const std::string& entryName, int rootFd, const std::string& belowRoot,
                   std::string name, ListingEntry* entry, int* error)
{
    struct stat info {};
    if (::fstatat(folderFd, entryName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        return false;
    }
    *entry = ListingEntry();
    entry->name = std::move(name);
    if (!S_ISLNK(info.st_mode)) {
        fillFromStat(info, entry);
        entry->access = accessBits(folderFd, entryName);
        return true;
    }
    entry->type = kEntryLink;
    entry->mtime = info.st_mtim.tv_sec;
    entry->mtimeus = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000u
        + static_cast<uint64_t>(info.st_mtim.tv_nsec / 1000);
    // The target is found beneath the root's descriptor and described through what was opened,
    // so no name swapped in meanwhile can lead the description outside.
    const HeldDescriptor target(openInsideRoot(rootFd, belowRoot, O_PATH | O_CLOEXEC));
    struct stat targetInfo {};
    if (target.fd() >= 0 && ::fstat(target.fd(), &targetInfo) == 0) {
        fillFromStat(targetInfo, entry);
        entry->access = accessBitsOf(target.fd());
    }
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
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    const std::string prefix = folderBelowRoot == "." ? std::string() : folderBelowRoot + "/";
    entries->clear();
    entries->reserve(names.size());
    for (std::string& name : names) {
        ListingEntry entry;
        int ignored = 0;
        // An entry removed while the folder is read is simply not listed.
        if (describeEntry(folderFd, name, rootFd, prefix + name, name, &entry, &ignored))
            entries->push_back(std::move(entry));
    }
    return true;
}

void writeEntryObject(JsonWriter& writer, const ListingEntry& entry)
{
    writer.StartObject();
    zx::velmorant::writeFileListingEntryMembers(writer, entry);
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
    writer.String(path);
    if (binary && rowsAreSafe) {
        writer.Key("filelist");
        writer.String(base64(binaryRows(entries)));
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
