/*
 * Turns the raw value of a list cell into display text and an alignment, both chosen by the column
 * the item sits in. data() answers the display, tooltip and alignment roles itself and leaves the
 * others to QStandardItem, so the edit role still returns the stored value for code that compares
 * or filters.
 */
#include "core/watchfolders/watchfolderitem.h"

#include "core/watchfolders/watchfoldersmodel.h"

#include <QDateTime>
#include <QLocale>

namespace {

const QString kCheck = QStringLiteral("\u2713");
const QString kProhibited = QString::fromUtf8("\xF0\x9F\x9B\x87"); // U+1F6C7

// An invalid or missing time shows as an empty cell.
QString shortDateTime(const QVariant& value)
{
    const QDateTime time = value.toDateTime();
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat) : QString();
}

QString directionText(const QVariant& value)
{
    bool ok = false;
    const int direction = value.toInt(&ok);
    // Without this test an empty cell would convert to 0 and show as "Download".
    if (!ok)
        return {};
    switch (direction) {
    case 0:
        return QStringLiteral("Download");
    case 1:
        return QStringLiteral("Upload");
    case 2:
        return QStringLiteral("Bidirection");
    default:
        return {};
    }
}

} // namespace

WatchFolderItem::WatchFolderItem(const QVariant& value)
{
    setData(value, Qt::EditRole);
}

WatchFolderItem::~WatchFolderItem() = default;

QVariant WatchFolderItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return displayText();
    // Hides any tooltip stored on the item.
    case Qt::ToolTipRole:
        return QString();
    case Qt::TextAlignmentRole:
        return alignment();
    default:
        return QStandardItem::data(role);
    }
}

QVariant WatchFolderItem::displayText() const
{
    // Reads through the base class, as asking this class for the display role here would recurse
    // without end.
    const QVariant value = QStandardItem::data(Qt::EditRole);
    const QVariant override = QStandardItem::data(WatchFoldersModel::DisplayOverrideRole);
    // Comes before the column rules, so an override replaces formatted columns too. Validity is
    // what counts: an override holding an empty string still wins.
    if (override.isValid())
        return override;
    switch (column()) {
    case WatchFoldersModel::EnabledColumn:
        // Only 1, or a true that converts to it, shows the check mark; a missing value shows the
        // prohibited sign.
        return value.toInt() == 1 ? kCheck : kProhibited;
    case WatchFoldersModel::CreatedColumn:
        // Uses the system locale, whereas shortDateTime uses the default one, which an application
        // can set differently.
        return QLocale::system().toString(value.toDateTime().toLocalTime(), QLocale::LongFormat);
    case WatchFoldersModel::DirectionColumn:
        return directionText(value);
    case WatchFoldersModel::ExpiryColumn:
    case WatchFoldersModel::LastSyncColumn:
        return shortDateTime(value);
    case WatchFoldersModel::NoResendColumn:
    case WatchFoldersModel::PropagateDeletionColumn:
    case WatchFoldersModel::IndividuallyColumn:
        return value.toBool() ? kCheck : QString();
    case WatchFoldersModel::AuxDataColumn:
        // Keeps the value out of sight; it can still be read through the edit role.
        return QString();
    default:
        return value;
    }
}

QVariant WatchFolderItem::alignment() const
{
    switch (column()) {
    case WatchFoldersModel::DescriptionColumn:
    case WatchFoldersModel::LocalUserColumn:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft));
    case WatchFoldersModel::DirectionColumn:
    case WatchFoldersModel::FrequencyColumn:
    case WatchFoldersModel::ExclusionColumn:
    case WatchFoldersModel::InclusionColumn:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight));
    case WatchFoldersModel::EnabledColumn:
    case WatchFoldersModel::RemoteUserColumn:
    case WatchFoldersModel::CreatedColumn:
    case WatchFoldersModel::ExpiryColumn:
    case WatchFoldersModel::NoResendColumn:
    case WatchFoldersModel::PropagateDeletionColumn:
    case WatchFoldersModel::UrgencyColumn:
    case WatchFoldersModel::IndividuallyColumn:
    case WatchFoldersModel::StatusColumn:
    case WatchFoldersModel::LastSyncColumn:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
    // Takes in the location, both folder columns and the aux data, as well as an item outside a
    // model, whose column is -1.
    default:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft));
    }
}
