#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace zx::velmorant {

// A path on a server, read with the server's path grammar whatever this machine's own is:
// '/' and '\' both separate elements, repeated separators count as one, a root name is a drive
// ("C:", "AB$:") or a prefix of two separators ("//server", "//?/", "//./"), and a separator
// after the root name (or at the start) is the root directory. A trailing separator shows as a
// last element ".". The text is UTF-8; on the wire a path always travels as its generic form.
//
// Local paths never use this type: they stay native (boost::filesystem::path).
class RemotePath {
public:
    RemotePath() = default;
    RemotePath(std::string text);
    RemotePath(const char* text);

    // The text as it was given, separators unchanged.
    const std::string& string() const { return mText; }
    // Every separator written '/', repeated ones collapsed, a trailing one kept as one '/'.
    const std::string& genericString() const { return mGeneric.empty() ? mText : mGeneric; }

    bool empty() const { return mText.empty(); }
    std::string rootName() const;
    bool hasRootDirectory() const;
    bool hasTrailingSeparator() const;
    // True for a path that is only a root name and/or a root directory ("/", "C:/", "C:").
    bool isRoot() const;

    // The elements in order: root name, "/" for the root directory, the names, and "." for a
    // trailing separator.
    std::vector<std::string> elements() const;
    // The last element ("" for an empty path).
    std::string filename() const;
    // Everything before the last element, less the separators in between; a root directory
    // stays.
    RemotePath parentPath() const;

    // Appends with one separator between, unless this path is empty or ends in a separator or
    // ':', or the appended text begins with a separator.
    RemotePath& operator/=(const RemotePath& other);
    friend RemotePath operator/(RemotePath left, const RemotePath& right) { return left /= right; }

    // Element by element over the generic forms, so that paths compare by what they name on the
    // server: "C:\a" equals "C:/a", and two paths are equal exactly when their generic forms are.
    int compare(const RemotePath& other) const;
    friend bool operator==(const RemotePath& a, const RemotePath& b)
    {
        return a.genericString() == b.genericString();
    }
    friend std::strong_ordering operator<=>(const RemotePath& a, const RemotePath& b)
    {
        return a.compare(b) <=> 0;
    }

private:
    std::string mText;
    std::string mGeneric; // empty when the text is already in its generic form
};

// Joins a listed folder and an entry name with exactly one '/' between them (only '/' counts
// here, as the server writes listings with it).
std::string joinListingPath(std::string_view folder, std::string_view name);

// Rebuilds a path from its elements and settles its trailing separator. The options are entry
// type bits: 0x2 (a folder) asks for the folder form, which ends in exactly one separator, unless
// 0x1 (a symbolic link) is set too; any other options give a path without a trailing separator
// unless it is a root. Inner "." and ".." elements stay. The result is in its generic form.
RemotePath normalizePath(const RemotePath& path, unsigned options);

// Length of the root name at the start of a path text (either separator), 0 when it has none.
size_t remoteRootNameLength(const std::string& text);

inline bool isRemoteSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace zx::velmorant
