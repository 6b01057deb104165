/*
 * Creates the empty list model and its column headers from a fixed table of titles and alignments.
 * The table is indexed by the Column enum, so the two must stay in the same order. The constructor
 * adds no rows; isEntryRow tells the levels apart by depth.
 */
#include "core/watchfolders/watchfoldersmodel.h"

#include <array>

namespace {

// A title with translated set to false is shown as written, without going through tr().
struct Header {
    const char* title;
    bool translated;
    Qt::Alignment alignment;
};

constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
// No flags at all, meaning that the header item keeps its own alignment.
constexpr Qt::Alignment kDefault = {};

// One line per Column value, in enum order: EnabledColumn is 3, so "Enabled" is the fourth. Too
// many lines do not compile, but a missing one leaves a null title at the end and shifts those
// after the gap. QT_TRANSLATE_NOOP only marks the text; the lookup happens in the constructor, and
// its context must match the class name.
const std::array<Header, WatchFoldersModel::ColumnCount> kHeaders = {{
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Location"), true, kDefault},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Watch Folder"), true, kDefault},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Local Folder"), true, kDefault},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Enabled"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Description"), true, kDefault},
    {"Remote User", false, kCentred},
    {"Local User", false, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Created"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Direction"), true, Qt::AlignRight},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Frequency"), true, Qt::AlignRight},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Expiry Date"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "No Resend"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Propagate Deletion"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Exclusion Pattern"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Inclusion Pattern"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Urgency"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Transfer Files Individually"), true, kDefault},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Status"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Last Sync"), true, kCentred},
    {QT_TRANSLATE_NOOP("WatchFoldersModel", "Aux Data"), true, kDefault},
}};

} // namespace

WatchFoldersModel::WatchFoldersModel(QObject* parent)
    : QStandardItemModel(0, ColumnCount, parent)
{
    for (int column = 0; column < ColumnCount; ++column) {
        const Header& header = kHeaders[size_t(column)];
        // Titles are translated once, here, so a later language change does not reach them by
        // itself.
        auto* item = new QStandardItem(header.translated ? tr(header.title) : QString::fromLatin1(header.title));
        if (header.alignment != kDefault)
            item->setTextAlignment(header.alignment);
        // The model takes ownership of the item.
        setHorizontalHeaderItem(column, item);
    }
}

WatchFoldersModel::~WatchFoldersModel() = default;

// Location and watch-folder rows fail because their parent or grandparent is invalid. The column
// plays no part.
bool WatchFoldersModel::isEntryRow(const QModelIndex& index)
{
    return index.isValid() && index.parent().isValid() && index.parent().parent().isValid();
}
