#include "browser/filebrowserproxymodel.h"

#include "browser/filebrowsermodel.h"

namespace {

using zx::velmorant::FileEntry;

bool isLeadOfBmpTop(unsigned char c)
{
    return c == 0xEE || c == 0xEF; // U+E000 to U+FFFF
}

bool isLeadOfSupplementary(unsigned char c)
{
    return c >= 0xF0 && c <= 0xF4; // U+10000 and above
}

// The order of QString comparison (UTF-16 code units) on UTF-8 texts, without converting them:
// UTF-8 bytes order by code point, which differs from UTF-16 only between U+E000..U+FFFF and the
// supplementary planes, whose UTF-16 surrogates sort below U+E000.
bool utf16Less(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        if (isLeadOfBmpTop(x) && isLeadOfSupplementary(y))
            return false;
        if (isLeadOfSupplementary(x) && isLeadOfBmpTop(y))
            return true;
        return x < y;
    }
    return a.size() < b.size();
}

} // namespace

bool FileBrowserProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Read straight from the browser model: this runs about n log n times per sort.
    const auto* model = qobject_cast<const FileBrowserModel*>(left.model());
    if (!model || right.model() != model)
        return QSortFilterProxyModel::lessThan(left, right);
    const FileEntry& a = model->entryAt(left);
    const FileEntry& b = model->entryAt(right);
    switch (left.column()) {
    case FileBrowserModel::NameColumn: {
        // A link to a folder groups with the folders.
        const uint16_t leftGroup = a.type & ~uint16_t(FileEntry::SymbolicLink);
        const uint16_t rightGroup = b.type & ~uint16_t(FileEntry::SymbolicLink);
        if (leftGroup != rightGroup)
            return leftGroup < rightGroup;
        return utf16Less(model->shownName(left), model->shownName(right));
    }
    case FileBrowserModel::SizeColumn:
        return a.size < b.size;
    case FileBrowserModel::TimeColumn: {
        // Only files carry a time; every other row sorts as 0.
        const uint64_t leftTime = (a.type & FileEntry::File) ? a.mtimeus : 0;
        const uint64_t rightTime = (b.type & FileEntry::File) ? b.mtimeus : 0;
        return leftTime < rightTime;
    }
    default:
        return left.data(Qt::DisplayRole).toString() < right.data(Qt::DisplayRole).toString();
    }
}
