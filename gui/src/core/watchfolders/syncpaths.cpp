#include "core/watchfolders/syncpaths.h"

#include <algorithm>

namespace {

bool startsWithDrive(std::string_view path)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return path.size() >= 2 && letter(path[0]) && path[1] == ':';
}

bool startsWithShare(std::string_view path)
{
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isCleanElement(std::string_view element)
{
    return !element.empty() && element != "." && element != "..";
}

} // namespace

std::string normalizeSyncPath(std::string_view path)
{
    std::string normalized(path);
    const bool drive = startsWithDrive(normalized);
    if (drive || startsWithShare(normalized))
        std::replace(normalized.begin(), normalized.end(), '\\', '/');
    while (normalized.size() > 1 && normalized.back() == '/') {
        if (drive && normalized.size() == 3)
            break;
        normalized.pop_back();
    }
    return normalized;
}

std::string withTrailingSlash(std::string_view path)
{
    std::string result(path);
    if (result.empty() || result.back() != '/')
        result += '/';
    return result;
}

std::vector<std::string> ancestorFolders(std::string_view path, std::string_view root)
{
    std::vector<std::string> folders;
    const std::string normalized = normalizeSyncPath(path);
    const std::string prefix = withTrailingSlash(root);
    if (normalized.size() <= prefix.size() || normalized.compare(0, prefix.size(), prefix) != 0)
        return folders;
    for (size_t slash = normalized.rfind('/'); slash != std::string::npos && slash >= prefix.size();
         slash = normalized.rfind('/', slash - 1))
        folders.push_back(normalized.substr(0, slash));
    return folders;
}

bool samePathIgnoringCase(std::string_view path, std::string_view other)
{
    const std::string normalized = normalizeSyncPath(path);
    return std::equal(normalized.begin(), normalized.end(), other.begin(), other.end(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

int deleteWaitForAttempt(int n)
{
    if (n <= 1)
        return 0;
    const int doublings = std::min(n - 1, 3);
    return (1 << doublings) - 1;
}

bool isConfinedBelow(std::string_view path, std::string_view normalizedRoot)
{
    if (normalizedRoot.empty())
        return false;
    const std::string normalized = normalizeSyncPath(path);
    const std::string prefix = withTrailingSlash(normalizedRoot);
    if (normalized.size() <= prefix.size() || normalized.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string_view rest = std::string_view(normalized).substr(prefix.size());
    while (true) {
        const size_t separator = rest.find_first_of("/\\");
        if (!isCleanElement(rest.substr(0, separator)))
            return false;
        if (separator == std::string_view::npos)
            return true;
        rest.remove_prefix(separator + 1);
    }
}
