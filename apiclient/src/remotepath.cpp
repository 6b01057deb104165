/*
 * Takes apart, joins and compares path texts that may use either kind of separator. A RemotePath
 * keeps the text as it was given and stores a second, generic form with single forward slashes
 * only where the two differ. Queries and comparison work on the generic form, while parentPath and
 * joining work on the given text and so keep its separators. The split rests on
 * remoteRootNameLength: first a root name, then an optional root directory, then the names.
 */
#include "apiclient/RemotePath.h"

#include <algorithm>
#include <utility>

namespace zx::velmorant {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns the length including the colon, or 0 without a drive: "C:" gives 2, "Data1:" gives 6,
// and "a/b:" gives 0 because the scan stops at the slash.
size_t driveLength(const std::string& text)
{
    if (text.empty() || !isAsciiLetter(text[0]))
        return 0;
    size_t i = 1;
    while (i < text.size() && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]) || text[i] == '$'))
        ++i;
    return i < text.size() && text[i] == ':' ? i + 1 : 0;
}

size_t skipSeparators(const std::string& text, size_t pos)
{
    while (pos < text.size() && isRemoteSeparator(text[pos]))
        ++pos;
    return pos;
}

// Without a backslash or a doubled slash there is nothing to rewrite.
bool isPlainGeneric(const std::string& text)
{
    return text.find('\\') == std::string::npos && text.find("//") == std::string::npos;
}

// The root name is copied character by character so that its leading double separator survives;
// after it, each run of separators becomes one slash. "\\srv\share\\x" has a root name of length 5
// and becomes "//srv/share/x". A trailing run is kept as one slash, which elements() later relies
// on.
std::string toGeneric(const std::string& text)
{
    const size_t rootLength = remoteRootNameLength(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < rootLength; ++i)
        out += isRemoteSeparator(text[i]) ? '/' : text[i];

    size_t pos = rootLength;
    if (pos < text.size() && isRemoteSeparator(text[pos])) {
        out += '/';
        pos = skipSeparators(text, pos);
    }
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && !isRemoteSeparator(text[end]))
            ++end;
        out.append(text, pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            out += '/';
            pos = skipSeparators(text, pos);
        }
    }
    return out;
}

// Orders element by element: the separator sorts before every other byte, so "a/b" comes
// before "a-c" as the element "a" comes before "a-c".
int separatorFirstKey(char c)
{
    // The cast keeps bytes from 0x80 up positive where char is signed, and adding 1 reserves 0 for
    // the slash, so the keys run from 0 to 256.
    return c == '/' ? 0 : static_cast<unsigned char>(c) + 1;
}

} // namespace

// Gives 4 for "//?/C:/x", 5 for "//srv/x" and 2 for "C:/x". Exactly two leading separators are
// needed for a server name: "//" alone and "///x" give 0, which makes them plain rooted paths.
size_t remoteRootNameLength(const std::string& text)
{
    if (text.size() >= 2 && isRemoteSeparator(text[0]) && isRemoteSeparator(text[1])) {
        if (text.size() >= 4 && (text[2] == '?' || text[2] == '.') && isRemoteSeparator(text[3]))
            return 4;
        if (text.size() < 3 || isRemoteSeparator(text[2]))
            return 0;
        size_t end = 2;
        while (end < text.size() && !isRemoteSeparator(text[end]))
            ++end;
        return end;
    }
    return driveLength(text);
}

RemotePath::RemotePath(std::string text)
    : mText(std::move(text))
{
    if (isPlainGeneric(mText))
        return;
    // A text such as "//srv/x" reaches this point because of its double slash but is already
    // generic, so the comparison avoids storing a second copy.
    std::string generic = toGeneric(mText);
    if (generic != mText)
        mGeneric = std::move(generic);
}

RemotePath::RemotePath(const char* text)
    : RemotePath(std::string(text))
{
}

std::string RemotePath::rootName() const
{
    const std::string& generic = genericString();
    return generic.substr(0, remoteRootNameLength(generic));
}

// True for "/x" and "C:/x", false for "C:x", where the name follows the drive directly.
bool RemotePath::hasRootDirectory() const
{
    const std::string& generic = genericString();
    const size_t rootLength = remoteRootNameLength(generic);
    return rootLength < generic.size() && generic[rootLength] == '/';
}

// The slash of the root directory does not count: "C:/a/" has a trailing separator, "C:/" has
// none.
bool RemotePath::hasTrailingSeparator() const
{
    const std::string& generic = genericString();
    const size_t rootEnd = remoteRootNameLength(generic) + (hasRootDirectory() ? 1 : 0);
    return generic.size() > rootEnd && generic.back() == '/';
}

// True when nothing follows the root name and root directory, as in "/", "C:", "C:/" and "//srv";
// an empty path is not a root.
bool RemotePath::isRoot() const
{
    const std::string& generic = genericString();
    const size_t rootEnd = remoteRootNameLength(generic) + (hasRootDirectory() ? 1 : 0);
    return !generic.empty() && generic.size() == rootEnd;
}

// "C:/a/b/" yields "C:", "/", "a", "b" and ".", the last standing for the trailing separator.
// Because the generic form has no doubled slashes after the root name, no empty elements arise.
std::vector<std::string> RemotePath::elements() const
{
    const std::string& generic = genericString();
    std::vector<std::string> out;
    const size_t rootLength = remoteRootNameLength(generic);
    if (rootLength > 0)
        out.push_back(generic.substr(0, rootLength));
    size_t pos = rootLength;
    if (hasRootDirectory()) {
        out.emplace_back("/");
        ++pos;
    }
    while (pos < generic.size()) {
        const size_t slash = generic.find('/', pos);
        if (slash == std::string::npos) {
            out.push_back(generic.substr(pos));
            break;
        }
        out.push_back(generic.substr(pos, slash - pos));
        pos = slash + 1;
        if (pos == generic.size())
            out.emplace_back(".");
    }
    return out;
}

// Follows elements(), so "a/" gives "." and "/" gives "/".
std::string RemotePath::filename() const
{
    std::vector<std::string> all = elements();
    return all.empty() ? std::string() : all.back();
}

// Steps up by one element: "a/b/" gives "a/b", then "a", then an empty path. The root goes in two
// steps, "C:/" to "C:" and then to empty, so a loop upwards ends when the path is empty.
RemotePath RemotePath::parentPath() const
{
    const size_t rootLength = remoteRootNameLength(mText);
    const size_t rootEnd = skipSeparators(mText, rootLength);
    if (mText.size() <= rootEnd)
        return rootEnd > rootLength ? RemotePath(mText.substr(0, rootLength)) : RemotePath();

    size_t end = mText.size();
    if (!isRemoteSeparator(mText.back())) {
        // Drop the last name; a trailing separator instead stands for the last element ".".
        while (end > rootEnd && !isRemoteSeparator(mText[end - 1]))
            --end;
    }
    // Removes the separators before the dropped name but stops at rootEnd, so the parent of "C:/a"
    // is "C:/" and not "C:".
    while (end > rootEnd && isRemoteSeparator(mText[end - 1]))
        --end;
    return RemotePath(mText.substr(0, end));
}

// Plain appending: a rooted right side does not replace the left, so "a" and "/b" give "a/b".
// After a colon no separator is added, hence "C:" and "x" give "C:x". The result goes through the
// constructor again so that the generic form matches the new text.
RemotePath& RemotePath::operator/=(const RemotePath& other)
{
    if (other.empty())
        return *this;
    std::string text = std::move(mText);
    const bool needsSeparator = !text.empty() && !isRemoteSeparator(text.back()) && text.back() != ':'
        && !isRemoteSeparator(other.mText.front());
    if (needsSeparator)
        text += '/';
    text += other.mText;
    *this = RemotePath(std::move(text));
    return *this;
}

// Paths that differ only in the kind or number of separators compare equal, while "a" and "a/" do
// not; a path that is a prefix of the other comes first.
int RemotePath::compare(const RemotePath& other) const
{
    const std::string& a = genericString();
    const std::string& b = other.genericString();
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int difference = separatorFirstKey(a[i]) - separatorFirstKey(b[i]);
        if (difference != 0)
            return difference < 0 ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Puts a single slash at the joint: "a" with "b", "a/" with "b" and "a/" with "/b" all give "a/b".
// If one part is empty, the other is returned unchanged.
std::string joinListingPath(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    if (name.empty())
        return std::string(folder);
    const bool folderSlash = folder.back() == '/';
    const bool nameSlash = name.front() == '/';
    if (folderSlash && nameSlash)
        name.remove_prefix(1);
    std::string joined;
    joined.reserve(folder.size() + name.size() + 1);
    joined += folder;
    if (!folderSlash && !nameSlash)
        joined += '/';
    joined += name;
    return joined;
}

// With options 0, "C:\a\\b\" becomes "C:/a/b". A last element "." is dropped, whether it stands
// for a trailing separator or was written out, but inner "." and ".." elements are kept.
RemotePath normalizePath(const RemotePath& path, unsigned options)
{
    std::vector<std::string> rest = path.elements();
    const std::string rootName = path.rootName();
    // elements() lists the root name first when there is one; it is removed because the text below
    // already starts with it.
    if (!rootName.empty())
        rest.erase(rest.begin());
    if (!rest.empty() && rest.back() == ".")
        rest.pop_back();

    std::string text = rootName;
    for (const std::string& element : rest) {
        if (!text.empty() && text.back() != '/' && text.back() != ':' && element != "/")
            text += '/';
        text += element;
    }
    // Bit 0x2 asks for a trailing slash and bit 0x1 overrules it, so 0x2 gives "C:/a/" while 0x3
    // gives "C:/a".
    const bool folderForm = (options & 0x2) && !(options & 0x1);
    const bool endsAtRootDirectory = !rest.empty() && rest.back() == "/";
    if (folderForm && !endsAtRootDirectory && (text.empty() || text.back() != '/'))
        text += '/';
    return RemotePath(std::move(text));
}

} // namespace zx::velmorant
