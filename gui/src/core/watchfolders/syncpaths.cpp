/*
 * Brings path text into one comparable form and tells where a path lies relative to a root,
 * working on the text alone. Normalising comes first: rootPrefixLength compares plain characters
 * and expects text that has been through it. ancestorFolders, samePathIgnoringCase and
 * isConfinedBelow normalise their first argument themselves but take the root or the other path as
 * given. No function keeps state between calls.
 */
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

// The length without trailing '/', keeping a lone "/" and a drive root such as "C:/".
size_t trimmedLength(std::string_view path, bool drive)
{
    size_t length = path.size();
    while (length > 1 && path[length - 1] == '/' && !(drive && length == 3))
        --length;
    return length;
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
    normalized.resize(trimmedLength(normalized, drive));
    return normalized;
}

std::string_view normalizedSyncPathView(std::string_view path, std::string& storage)
{
    // Other paths keep their '\', which is an ordinary name character there. storage stays
    // untouched in this case, so a caller can tell from it which text the view points into.
    if (!startsWithDrive(path) && !startsWithShare(path))
        return path.substr(0, trimmedLength(path, false));
    storage = normalizeSyncPath(path);
    return storage;
}

std::optional<size_t> rootPrefixLength(std::string_view normalized, std::string_view root)
{
    const bool rootEndsInSlash = !root.empty() && root.back() == '/';
    const size_t prefixLength = root.size() + (rootEndsInSlash ? 0 : 1);
    // The size test comes first: it rejects the root itself and makes the index root.size() valid.
    // For root /d the result is 3 with /d/a, but nothing with /data/a.
    if (normalized.size() <= prefixLength || normalized.substr(0, root.size()) != root ||
        (!rootEndsInSlash && normalized[root.size()] != '/'))
        return std::nullopt;
    return prefixLength;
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
    std::string storage;
    forEachAncestorFolder(normalizedSyncPathView(path, storage), root, [&folders](std::string_view folder) {
        folders.emplace_back(folder);
        return true;
    });
    return folders;
}

bool samePathIgnoringCase(std::string_view path, std::string_view other)
{
    std::string storage;
    const std::string_view normalized = normalizedSyncPathView(path, storage);
    return std::equal(normalized.begin(), normalized.end(), other.begin(), other.end(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

int deleteWaitForAttempt(int n)
{
    if (n <= 1)
        return 0;
    // The cap also keeps the shift small: attempts 2, 3, 4 and 50 give 1, 3, 7 and 7.
    const int doublings = std::min(n - 1, 3);
    return (1 << doublings) - 1;
}

bool isConfinedBelow(std::string_view path, std::string_view normalizedRoot)
{
    // An empty root would leave a bare '/' as the prefix, and every absolute path could pass.
    if (normalizedRoot.empty())
        return false;
    std::string storage;
    const std::string_view normalized = normalizedSyncPathView(path, storage);
    const std::optional<size_t> prefixLength = rootPrefixLength(normalized, normalizedRoot);
    if (!prefixLength)
        return false;
    std::string_view rest = normalized.substr(*prefixLength);
    while (true) {
        // '\' splits even where normalising left it alone, so /d/a\..\..\x yields the element ".."
        // and fails.
        const size_t separator = rest.find_first_of("/\\");
        if (!isCleanElement(rest.substr(0, separator)))
            return false;
        if (separator == std::string_view::npos)
            return true;
        rest.remove_prefix(separator + 1);
    }
}
