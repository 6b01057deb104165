#include "server/folderlisting.h"

#include "server/sandbox.h"

#include "arch/JsonWriter.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int32_t accessBits(const std::string& path)
{
    int32_t bits = 0;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0)
        bits |= 4;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        bits |= 2;
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0)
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

// The target of a link, when it lies inside the root; empty otherwise.
std::string linkTargetInside(const std::string& localPath, const std::string& rootPath)
{
    char* resolved = ::realpath(localPath.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string target = resolved;
    std::free(resolved);
    return SandboxResolver::isInside(target, rootPath) ? target : std::string();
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

bool describeEntry(const std::string& localPath, const std::string& rootPath, std::string name, ListingEntry* entry,
                   int* error)
{
    struct stat info {};
    if (::lstat(localPath.c_str(), &info) != 0) {
        *error = errno;
        return false;
    }
    *entry = ListingEntry();
    entry->name = std::move(name);
    if (!S_ISLNK(info.st_mode)) {
        fillFromStat(info, entry);
        entry->access = accessBits(localPath);
        return true;
    }
    entry->type = kEntryLink;
    entry->mtime = info.st_mtim.tv_sec;
    entry->mtimeus = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000u
        + static_cast<uint64_t>(info.st_mtim.tv_nsec / 1000);
    const std::string target = linkTargetInside(localPath, rootPath);
    struct stat targetInfo {};
    if (!target.empty() && ::stat(target.c_str(), &targetInfo) == 0) {
        fillFromStat(targetInfo, entry);
        entry->access = accessBits(target);
    }
    return true;
}

bool listFolder(const std::string& localFolder, const std::string& rootPath, std::vector<ListingEntry>* entries,
                int* error)
{
    const int fd = ::open(localFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        *error = errno;
        ::close(fd);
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
    const std::string prefix = localFolder == "/" ? "/" : localFolder + "/";
    entries->clear();
    entries->reserve(names.size());
    for (std::string& name : names) {
        ListingEntry entry;
        int ignored = 0;
        const std::string path = prefix + name;
        // An entry removed while the folder is read is simply not listed.
        if (describeEntry(path, rootPath, std::move(name), &entry, &ignored))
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

bool fileDigest(const std::string& localPath, const std::string& type, std::string* hex, int* error)
{
    const EVP_MD* md = digestFor(type);
    if (!md) {
        *error = EINVAL;
        return false;
    }
    const int fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, md, nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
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
