#include "core/browser/tree/filenameranks.h"

#include "apiclient/FileEntry.h"

#include <algorithm>
#include <string>

namespace {

bool isLeadOfBmpTop(unsigned char c)
{
    return c == 0xEE || c == 0xEF; // U+E000 to U+FFFF
}

bool isLeadOfSupplementary(unsigned char c)
{
    return c >= 0xF0 && c <= 0xF4; // U+10000 and above
}

// UTF-8 bytes order by code point, which differs from UTF-16 only between U+E000..U+FFFF and the
// supplementary planes, whose UTF-16 surrogates sort below U+E000. Moving those lead bytes past
// each other makes plain byte order the UTF-16 order.
unsigned char orderByte(unsigned char c)
{
    if (isLeadOfBmpTop(c))
        return static_cast<unsigned char>(c + 5); // to 0xF3..0xF4
    if (isLeadOfSupplementary(c))
        return static_cast<unsigned char>(c - 2); // to 0xEE..0xF2
    return c;
}

struct Key {
    uint64_t prefix = 0; // the first eight order bytes, big-endian, so most steps end here
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t row = 0;
    uint16_t group = 0;
};

} // namespace

FileNameRanks::FileNameRanks(const FileBrowserItem* folder, const std::vector<Row>& rows)
    : mFolder(folder), mRanks(rows.size())
{
    // All names in order bytes in one block, so comparing them reads memory nearby.
    std::string bytes;
    std::vector<Key> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Key& key = keys[i];
        key.offset = uint32_t(bytes.size());
        key.length = uint32_t(rows[i].name.size());
        key.row = uint32_t(i);
        key.group = rows[i].group;
        for (size_t b = 0; b < rows[i].name.size(); ++b) {
            const unsigned char c = orderByte(static_cast<unsigned char>(rows[i].name[b]));
            bytes.push_back(static_cast<char>(c));
            if (b < 8)
                key.prefix |= uint64_t(c) << (56 - 8 * b);
        }
    }
    const auto nameOf = [&bytes](const Key& key) { return std::string_view(bytes).substr(key.offset, key.length); };
    // A name shorter than eight bytes pads with zeros; a zero byte in the name itself makes the
    // prefixes tie, and the whole names decide.
    const auto less = [&nameOf](const Key& a, const Key& b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return nameOf(a) < nameOf(b);
    };
    std::sort(keys.begin(), keys.end(), less);
    uint32_t rank = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && less(keys[i - 1], keys[i]))
            ++rank;
        mRanks[keys[i].row] = rank;
    }
}

uint16_t FileNameRanks::groupOf(uint16_t fileType)
{
    return fileType & ~uint16_t(zx::velmorant::FileEntry::SymbolicLink);
}

bool FileNameRanks::nameLess(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return orderByte(x) < orderByte(y);
    }
    return a.size() < b.size();
}
