#include "server/transfer/partialfiles.h"

#include "server/secretfiles.h"

#include "arch/Logger.h"

#include <openssl/rand.h>

#include <dirent.h>
#include <unistd.h>
#include <vector>

PartialFiles::PartialFiles(std::string folder) : mFolder(std::move(folder)) {}

std::string PartialFiles::newName()
{
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string name = kPrefix;
    for (unsigned char byte : bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

bool PartialFiles::note(const std::string& name, const std::string& path, std::string* error)
{
    return makePrivateFolder(mFolder, error) && writePrivateFile(mFolder + "/" + name, path, error);
}

void PartialFiles::forget(const std::string& name)
{
    ::unlink((mFolder + "/" + name).c_str());
}

void PartialFiles::removeLeftovers()
{
    DIR* dir = ::opendir(mFolder.c_str());
    if (!dir)
        return;
    std::vector<std::string> notes;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name.rfind(kPrefix, 0) == 0)
            notes.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : notes) {
        std::string path;
        // Only a file that carries the note's own name is removed.
        if (readWholeFile(mFolder + "/" + name, &path) && path.size() > name.size()
            && path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0) {
            if (::unlink(path.c_str()) == 0)
                LOG_INFO("Removed the partial file %s left by an interrupted transfer", path.c_str());
        }
        forget(name);
    }
}
