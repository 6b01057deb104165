#include "apiclient/ListingParser.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "arch/TextUtil.h"
#include "arch/Time.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace zx::velmorant {

namespace {

constexpr int kRowFieldCount = 8;

bool isValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        uint32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        if (overlong || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
        p += length;
    }
    return true;
}

// Text that is not valid UTF-8 is not refused: each byte stands for the character of the same
// value, so the entry still shows and can be told apart.
std::string latin1ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool hasParentElement(std::string_view name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isRemoteSeparator(name[end]))
            ++end;
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// A name must stay inside the listed folder. The roots listing has no folder path and names
// whole roots ("/", "C:/"), so separators are allowed there, but no ".." element.
bool isSafeEntryName(const std::string& folderPath, std::string_view name)
{
    if (name == "." || name == "..")
        return false;
    if (folderPath.empty())
        return !hasParentElement(name);
    for (char c : name) {
        if (isRemoteSeparator(c))
            return false;
    }
    return true;
}

bool isCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a decimal number the way the strtol family does with base 10: leading white space, an
// optional sign, digits up to the first other character; no digits give 0. Returns the
// magnitude and sets `overflow` when it does not fit 64 bits.
uint64_t readMagnitude(const char* text, bool& negative, bool& overflow)
{
    while (isCSpace(*text))
        ++text;
    negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    uint64_t magnitude = 0;
    overflow = false;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        if (magnitude > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    return magnitude;
}

// As strtoll: out of range gives the nearest limit.
int64_t readSigned(const char* text)
{
    bool negative = false;
    bool overflow = false;
    const uint64_t magnitude = readMagnitude(text, negative, overflow);
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    if (overflow || magnitude > limit)
        return negative ? INT64_MIN : INT64_MAX;
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// As strtoull: out of range gives the maximum, a minus sign negates in unsigned arithmetic.
uint64_t readUnsigned(const char* text)
{
    bool negative = false;
    bool overflow = false;
    const uint64_t magnitude = readMagnitude(text, negative, overflow);
    if (overflow)
        return UINT64_MAX;
    return negative ? 0 - magnitude : magnitude;
}

RemotePath entryPath(const std::string& folderPath, std::string_view name)
{
    std::string joined = joinListingPath(folderPath, name);
    if (!isValidUtf8(joined))
        joined = latin1ToUtf8(joined);
    return RemotePath(std::move(joined));
}

size_t announcedDecodedSize(const std::string& text)
{
    if (text.size() <= 3)
        return 0;
    size_t size = text.size() / 4 * 3;
    if (text[text.size() - 1] == '=')
        --size;
    if (text[text.size() - 2] == '=')
        --size;
    return size;
}

void warnSkipped(const std::string& folderPath, size_t skipped)
{
    if (skipped > 0)
        LOG_WARNING("Listing of %s: skipped %zu malformed row(s).", folderPath.c_str(), skipped);
}

// Calls visit(row) for each piece of the text between line ends that is not empty.
template <typename Visit>
void forEachRow(std::string_view text, Visit visit)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const void* newline = std::memchr(text.data() + pos, '\n', text.size() - pos);
        const size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
        if (end > pos)
            visit(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Pieces long enough to hold the seven bars of a row: room for them costs no more than a
// listing of that many valid rows would, and spares copying a large vector as it grows.
size_t countPossibleRows(std::string_view text)
{
    size_t count = 0;
    forEachRow(text, [&](std::string_view row) { count += row.size() >= kRowFieldCount - 1 ? 1 : 0; });
    return count;
}

void parseEncodedRows(const std::string& folderPath, const std::string& fileList,
                      std::vector<FileEntry>& entries)
{
    const size_t size = announcedDecodedSize(fileList);
    const auto decoded = std::make_unique_for_overwrite<char[]>(size);
    if (!base64Decode(fileList.data(), fileList.size(), reinterpret_cast<unsigned char*>(decoded.get()), size)) {
        LOG_WARNING("Listing of %s: the file list is not valid base64; no entries read.", folderPath.c_str());
        return;
    }
    const std::string_view text(decoded.get(), size);
    entries.reserve(entries.size() + countPossibleRows(text));
    size_t skipped = 0;
    forEachRow(text, [&](std::string_view row) {
        FileEntry entry;
        if (parseListingRow(folderPath, row, entry))
            entries.push_back(std::move(entry));
        else
            ++skipped;
    });
    warnSkipped(folderPath, skipped);
}

void parseFileArray(const std::string& folderPath, const qv::JsonNode& files, std::vector<FileEntry>& entries)
{
    if (files.kind() != qv::JsonNode::Sequence)
        return;
    size_t skipped = 0;
    for (const qv::JsonNode* element : files.sequence()) {
        std::string name;
        int32_t type = 0;
        int32_t feature = 0;
        uint64_t mtime = 0;
        FileEntry entry;
        element->get("name", name);
        element->get("hash", entry.hash);
        element->get("access", entry.access);
        element->get("mtime", mtime);
        element->get("mtimeus", entry.mtimeus);
        element->get("size", entry.size);
        element->get("type", type);
        element->get("feature", feature);
        if (!isSafeEntryName(folderPath, name)) {
            ++skipped;
            continue;
        }
        entry.path = entryPath(folderPath, name);
        entry.type = static_cast<uint16_t>(type);
        entry.feature = static_cast<uint16_t>(feature);
        entry.mtime = static_cast<int64_t>(mtime);
        entries.push_back(std::move(entry));
    }
    warnSkipped(folderPath, skipped);
}

} // namespace

bool parseListingRow(const std::string& folderPath, std::string_view row, FileEntry& entry)
{
    if (row.empty())
        return false;
    // separators[k] is the k-th '|' from the right.
    size_t separators[kRowFieldCount - 1];
    size_t end = row.size();
    for (int k = 0; k < kRowFieldCount - 1; ++k) {
        if (end == 0)
            return false;
        const size_t bar = row.rfind('|', end - 1);
        if (bar == std::string_view::npos)
            return false;
        separators[k] = bar;
        end = bar;
    }
    const std::string_view name = row.substr(0, separators[6]);
    if (!isSafeEntryName(folderPath, name))
        return false;

    // Each number field is followed by a '|' inside the row, which ends its scan.
    auto field = [&](int fromRight) { return row.data() + separators[fromRight] + 1; };
    entry.type = static_cast<uint16_t>(readSigned(field(6)));
    entry.feature = static_cast<uint16_t>(readSigned(field(5)));
    entry.size = readUnsigned(field(4));
    entry.mtime = readSigned(field(3));
    entry.mtimeus = readUnsigned(field(2));
    entry.access = static_cast<int32_t>(readSigned(field(1)));
    entry.hash.assign(row.substr(separators[0] + 1));
    entry.path = entryPath(folderPath, name);
    return true;
}

std::string formatListingRow(const std::string& name, const FileEntry& entry)
{
    std::string row = name;
    row += '|' + std::to_string(entry.type);
    row += '|' + std::to_string(entry.feature);
    row += '|' + std::to_string(entry.size);
    row += '|' + std::to_string(entry.mtime);
    row += '|' + std::to_string(entry.mtimeus);
    row += '|' + std::to_string(entry.access);
    row += '|' + entry.hash;
    return row;
}

void parseListing(const qv::JsonNode& listing, std::vector<FileEntry>& entries)
{
    std::string folderPath;
    listing.get("path", folderPath);
    LOG_DEBUG("Parsing list %s", folderPath.c_str());
    const int64_t start = monotonicMicroseconds();

    std::string fileList;
    listing.get("filelist", fileList);
    if (!fileList.empty()) {
        LOG_DEBUG("%s", "Start working on encoded base 64 data...");
        parseEncodedRows(folderPath, fileList, entries);
        LOG_DEBUG("Time consumed by decode base 64 & prepare a list count: %llu is : %llu micro seconds",
                  static_cast<unsigned long long>(entries.size()),
                  static_cast<unsigned long long>(monotonicMicroseconds() - start));
        return;
    }
    LOG_DEBUG("%s", "Start working on JSON data...");
    parseFileArray(folderPath, listing.child("files"), entries);
    LOG_DEBUG("Time consumed by jason parse & prepare a list count: %llu is : %llu micro seconds",
              static_cast<unsigned long long>(entries.size()),
              static_cast<unsigned long long>(monotonicMicroseconds() - start));
}

} // namespace zx::velmorant
