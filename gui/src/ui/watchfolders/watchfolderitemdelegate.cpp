/*
 * Tints single cells of the watch-folder tree while their style option is being prepared. The base
 * class fills the option first; entry rows may then get a theme colour chosen by column and value,
 * while other rows keep what the base class set.
 */
#include "ui/watchfolders/watchfolderitemdelegate.h"

#include "core/watchfolders/watchfoldersmodel.h"
#include "widgets/theme/themecolors.h"

#include <QDateTime>

namespace {

// The theme colour of a cell, or null when it keeps the palette's.
const char* cellColour(const QModelIndex& index)
{
    const QVariant value = index.data(Qt::EditRole);
    switch (index.column()) {
    case WatchFoldersModel::EnabledColumn: {
        // Three states: 1 gives status_ok, 2 gives status_warn, and anything else, including a
        // value that is not a number, gives status_error.
        const int enabled = value.toInt();
        return enabled == 1 ? "status_ok" : enabled == 2 ? "status_warn" : "status_error";
    }
    case WatchFoldersModel::LocalFolderColumn:
        // Looked up when the row was built: a paint must not touch the disk.
        return index.data(WatchFoldersModel::LocalFolderMissingRole).toBool() ? "status_error" : nullptr;
    case WatchFoldersModel::ExpiryColumn: {
        const QDateTime expiry = value.toDateTime();
        // An entry without a date does not expire; a date equal to the current moment already
        // counts as passed.
        return expiry.isValid() && expiry <= QDateTime::currentDateTimeUtc() ? "status_error" : nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace

WatchFolderItemDelegate::WatchFolderItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

WatchFolderItemDelegate::~WatchFolderItemDelegate() = default;

void WatchFolderItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!WatchFoldersModel::isEntryRow(index))
        return;
    if (const char* name = cellColour(index)) {
        const QColor colour = AppTheme::color(name);
        option->palette.setColor(QPalette::Text, colour);
        // Selected rows paint their text with HighlightedText, so the colour has to be set there
        // too or it would vanish on selection.
        option->palette.setColor(QPalette::HighlightedText, colour);
    }
}
