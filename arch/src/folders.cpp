/*
 * Finds per-user folders, the user's name and the running program's path from environment
 * variables, the password database and /proc. The downloads, data and subfolder lookups use
 * userProfileFolder() as their base, and an unknown profile reaches the caller as an empty string.
 * Only profileSubfolder() and createDirectories() create folders; the other lookups return paths
 * that may not exist.
 */
#include "arch/Folders.h"

#include "arch/Logger.h"

#include <boost/filesystem/operations.hpp>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fs = boost::filesystem;

namespace {

std::string environmentText(const char* name)
{
    // getenv returns null for an unset name, so callers see unset and empty variables alike.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Calls visit with the password entry of the user the process runs as; false when there is none.
template <typename Visit>
bool withPasswordEntry(Visit visit)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit, hence the fixed fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and then leaves found null, so both are
    // tested.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    // The strings of the entry lie in buffer, so visit must copy what it wants to keep.
    visit(*found);
    return true;
}

std::string xdgConfigFolder(const std::string& profile)
{
    const std::string config = environmentText("XDG_CONFIG_HOME");
    // A relative value is ignored, as it would depend on the current directory.
    if (!config.empty() && config[0] == '/')
        return config;
    return (fs::path(profile) / ".config").string();
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs: "$HOME/..." or an absolute path in quotes.
std::string xdgDownloadFolder(const std::string& profile)
{
    FILE* dirs = std::fopen((xdgConfigFolder(profile) + "/user-dirs.dirs").c_str(), "re");
    if (!dirs)
        return std::string();
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    std::string value;
    char line[4096];
    while (std::fgets(line, sizeof line, dirs)) {
        const std::string text = line;
        if (text.rfind(key, 0) != 0)
            continue;
        const size_t end = text.find('"', key.size());
        if (end != std::string::npos)
            value = text.substr(key.size(), end - key.size());
        // The first matching line decides, even if its closing quote is missing and value stays
        // empty.
        break;
    }
    std::fclose(dirs);
    // "$HOME" is five characters long: with the profile /home/u, "$HOME/Files" becomes
    // /home/u/Files.
    if (value.rfind("$HOME", 0) == 0)
        return profile + value.substr(5);
    return !value.empty() && value[0] == '/' ? value : std::string();
}

// Creates path and its missing parents, each readable by the user alone.
bool createPrivateFolders(const fs::path& path)
{
    boost::system::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status))
        return fs::is_directory(status);
    // mkdir makes one level only, so the parents come first; the two tests on the parent end the
    // recursion at the top of the path.
    if (path.has_parent_path() && path.parent_path() != path && !createPrivateFolders(path.parent_path()))
        return false;
    // EEXIST counts as success because another process may create the folder after the check
    // above.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::string userProfileFolder()
{
    const std::string home = environmentText("HOME");
    if (!home.empty())
        return home;
    std::string folder;
    withPasswordEntry([&folder](const passwd& entry) { folder = entry.pw_dir ? entry.pw_dir : ""; });
    return folder;
}

std::string downloadsFolder()
{
    const std::string profile = userProfileFolder();
    if (profile.empty())
        return std::string();
    const std::string xdg = xdgDownloadFolder(profile);
    if (!xdg.empty())
        return xdg;
    return (fs::path(profile) / "Downloads").string();
}

std::string localAppDataFolder()
{
    const std::string data = environmentText("XDG_DATA_HOME");
    if (!data.empty() && data[0] == '/')
        return data;
    const std::string profile = userProfileFolder();
    if (profile.empty())
        return std::string();
    return (fs::path(profile) / ".local" / "share").string();
}

std::string profileSubfolder(const std::string& name)
{
    const std::string profile = userProfileFolder();
    if (profile.empty())
        return std::string();
    const fs::path folder = fs::path(profile) / name;
    if (!createPrivateFolders(folder))
        return std::string();
    return folder.string();
}

std::string userName()
{
    std::string name;
    // The password entry takes precedence here, while userProfileFolder() asks the environment
    // first.
    if (withPasswordEntry([&name](const passwd& entry) { name = entry.pw_name ? entry.pw_name : ""; }) && !name.empty())
        return name;
    return environmentText("USER");
}

fs::path executablePath()
{
    fs::path result;
    char buffer[4096];
    const ssize_t count = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    fs::path module;
    // readlink adds no NUL and cuts a long target silently, so a completely filled buffer counts
    // as a failure.
    if (count > 0 && static_cast<size_t>(count) < sizeof buffer)
        module = std::string(buffer, static_cast<size_t>(count));
    if (module.empty())
        return result;
    boost::system::error_code error;
    const fs::path base = fs::current_path(error);
    fs::path canonical = fs::canonical(module, error ? fs::path() : base, error);
    // Resolving fails if the program's file has since been deleted, and the result then stays
    // empty.
    if (!error)
        result = canonical;
    return result;
}

bool createDirectories(const fs::path& path)
{
    try {
        // The return value only tells whether something was created; an existing directory is a
        // success too.
        fs::create_directories(path);
        return true;
    } catch (const fs::filesystem_error&) {
        LOG_ERROR("Could not create directory: %s.", path.string().c_str());
        return false;
    }
}
