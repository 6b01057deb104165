#include "core/watchfolders/watchfolderstore.h"

#include "arch/Logger.h"
#include "core/common/damagedcopy.h"
#include "core/common/privatefile.h"
#include "core/common/storestatus.h"
#include "core/common/wholestore.h"
#include "core/values/watchfolderentrystream.h"
#include "core/watchfolders/watchfoldercurrentform.h"
#include "core/watchfolders/watchfoldersnapshotfiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kGroup = QStringLiteral("WatchFolders");
const QString kLegacyGroup = QStringLiteral("WatchFolderV1");
const QString& kLocationsArray = kWatchFolderLocationsArray;
const QString& kEntriesArray = kWatchFolderEntriesArray;

// Locations in the order they are written: the active ones by id, then those only on hold.
using MergedLocations = std::vector<std::pair<QUuid, WatchFolderEntries>>;

bool holdsIdentity(const WatchFolderEntries& entries, const QString& folder, uint64_t identity)
{
    for (auto it = entries.constFind(folder); it != entries.constEnd() && it.key() == folder; ++it)
        if (it.value() && it.value()->identityHash() == identity)
            return true;
    return false;
}

MergedLocations mergeLocations(const WatchFolderLocations& active, const WatchFolderLocations& onHold)
{
    MergedLocations merged;
    WatchFolderLocations held = onHold;
    for (auto location = active.constBegin(); location != active.constEnd(); ++location) {
        WatchFolderEntries entries = location.value();
        for (const WatchFolderEntryPtr& entry : held.value(location.key()))
            if (entry && !holdsIdentity(location.value(), entry->watchFolder, entry->identityHash()))
                entries.insert(entry->watchFolder, entry);
        held.remove(location.key());
        merged.emplace_back(location.key(), std::move(entries));
    }
    for (auto location = held.constBegin(); location != held.constEnd(); ++location)
        merged.emplace_back(location.key(), location.value());
    return merged;
}

// The store may hold login names and tokens: owner-only file in an owner-only folder.
void protectStore(const QSettings& settings)
{
    const QString path = settings.fileName();
    if (settings.format() != QSettings::NativeFormat && settings.format() != QSettings::IniFormat)
        return;
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!preparePrivateFile(path))
        LOG_WARNING("Watch folders: could not make the settings store \"%s\" private.", qPrintable(path));
}

// Each key of a group, relative to the group, with the value a full save gives it.
using GroupValues = QMap<QString, QVariant>;

// The keys of the "Locations" array as beginWriteArray and setArrayIndex name them.
GroupValues currentFormValues(const MergedLocations& locations)
{
    GroupValues values;
    int index = 0;
    for (const auto& [id, entries] : locations) {
        const QString location = kLocationsArray + u'/' + QString::number(++index) + u'/' + kEntriesArray + u'/';
        int count = 0;
        for (const WatchFolderEntryPtr& entry : entries) {
            if (!entry)
                continue;
            const QString prefix = location + QString::number(++count) + u'/';
            const QVariantMap map = entry->toVariantMap();
            for (auto value = map.constBegin(); value != map.constEnd(); ++value)
                values.insert(prefix + value.key(), value.value());
        }
        values.insert(location + QStringLiteral("size"), count);
    }
    values.insert(kLocationsArray + QStringLiteral("/size"), index);
    return values;
}

// Types the settings file keeps as plain text; a value read back from the file holds that text.
bool isPlainText(int type)
{
    return type == QMetaType::QString || type == QMetaType::Int || type == QMetaType::UInt ||
           type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Bool;
}

// Other types are kept as a data stream; this build's stream version keeps every detail (a
// date-time's zone), so equal streams mean equal stored text.
QByteArray streamedVariant(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

// True when the stored value already gives the text that writing wanted would give.
bool storesAs(const QVariant& stored, const QVariant& wanted)
{
    const int type = wanted.metaType().id();
    if (!stored.isValid() || !wanted.isValid())
        return false;
    if (stored.metaType() == wanted.metaType()) {
        if (isPlainText(type) || type == QMetaType::QByteArray)
            return stored == wanted;
        return streamedVariant(stored) == streamedVariant(wanted);
    }
    return stored.metaType().id() == QMetaType::QString && isPlainText(type) && stored.toString() == wanted.toString();
}

// Removes every key of the current group that is not wanted.
void removeOtherKeys(QSettings& settings, const GroupValues& wanted)
{
    for (const QString& key : settings.allKeys())
        if (!wanted.contains(key))
            settings.remove(key);
}

// Leaves the group holding exactly the wanted keys, as a full rewrite would, but hands the
// settings only what differs: an unchanged group is not written again.
void applyGroup(QSettings& settings, const GroupValues& wanted)
{
    removeOtherKeys(settings, wanted);
    for (auto value = wanted.constBegin(); value != wanted.constEnd(); ++value)
        if (!storesAs(settings.value(value.key()), value.value()))
            settings.setValue(value.key(), value.value());
}

void writeCurrentForm(QSettings& settings, const MergedLocations& locations)
{
    settings.beginGroup(kGroup);
    applyGroup(settings, currentFormValues(locations));
    settings.endGroup();
}

// A write-only device that compares what is written with a given text instead of keeping it.
class MatchingDevice : public QIODevice {
public:
    explicit MatchingDevice(const QByteArray& expected)
        : mExpected(expected)
    {
        open(QIODevice::WriteOnly);
    }

    bool matchedAll() const { return mMatching && mOffset == mExpected.size(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        mMatching = mMatching && length <= mExpected.size() - mOffset &&
                    std::memcmp(mExpected.constData() + mOffset, data, size_t(length)) == 0;
        mOffset += length;
        return length;
    }

private:
    const QByteArray& mExpected;
    qint64 mOffset = 0;
    bool mMatching = true;
};

void writeLegacyBlob(QIODevice& device, const WatchFolderEntries& entries)
{
    QDataStream stream(&device);
    stream.setVersion(kWatchFolderStreamVersion);
    stream << entries;
}

// Compared as it is written, so that an unchanged blob (it holds both snapshots) costs no copy.
bool blobStored(const QVariant& stored, const WatchFolderEntries& entries)
{
    if (stored.metaType().id() != QMetaType::QByteArray)
        return false;
    const QByteArray bytes = stored.toByteArray();
    MatchingDevice device(bytes);
    writeLegacyBlob(device, entries);
    return device.matchedAll();
}

void writeLegacyForm(QSettings& settings, const MergedLocations& locations)
{
    settings.beginGroup(kLegacyGroup);
    GroupValues keys;
    for (const auto& [id, entries] : locations)
        keys.insert(id.toString(QUuid::WithBraces), QVariant());
    removeOtherKeys(settings, keys);
    for (const auto& [id, entries] : locations) {
        WatchFolderEntries present = entries;
        present.removeIf([](const auto& element) { return !element.value(); });
        const QString key = id.toString(QUuid::WithBraces);
        if (blobStored(settings.value(key), present))
            continue;
        QBuffer blob;
        blob.open(QIODevice::WriteOnly);
        writeLegacyBlob(blob, present);
        settings.setValue(key, blob.data());
    }
    settings.endGroup();
}

// A legacy blob's entries; false when its stream could not be read whole.
bool readLegacyBlob(const QByteArray& blob, WatchFolderEntries& entries)
{
    QDataStream stream(blob);
    stream.setVersion(kWatchFolderStreamVersion);
    stream >> entries;
    // The container reader empties the map when a record fails; either way some is lost.
    const auto removed = entries.removeIf([](const auto& element) { return !element.value(); });
    return removed == 0 && stream.status() == QDataStream::Ok;
}

// False when a blob could not be read whole.
bool readLegacyForm(QSettings& settings, WatchFolderLocations& locations)
{
    bool whole = true;
    settings.beginGroup(kLegacyGroup);
    for (const QString& key : settings.childKeys()) {
        WatchFolderEntries entries;
        if (!readLegacyBlob(settings.value(key).toByteArray(), entries)) {
            LOG_WARNING("readCurrentWatchFoldersSettings(): skipping a WatchFolderV1 entry for location %s whose data "
                        "stream could not be fully read",
                        qPrintable(key));
            whole = false;
        }
        locations.insert(QUuid::fromString(key), entries);
    }
    settings.endGroup();
    return whole;
}

bool legacyFormWhole(QSettings& settings)
{
    WatchFolderLocations ignored;
    return readLegacyForm(settings, ignored);
}

// Stored histories name their type; it must be known before the first read, or the values read
// back are empty and the store looks damaged.
void registerStoredTypes()
{
    qRegisterMetaType<WatchFolderEntry::FileTimes>("QHash<QString,qulonglong>");
}

// Never writes over a store, or its current group, that was not read whole: what the reader left
// out would be lost for good.
bool mayRewrite(QSettings& settings)
{
    if (storeReadFailed(settings)) {
        LOG_ERROR("Watch folders: NOT writing: the settings store \"%s\" could not be read (status=%d).",
                  qPrintable(settings.fileName()), int(settings.status()));
        return false;
    }
    settings.beginGroup(kGroup);
    const bool whole = currentFormWhole(settings);
    settings.endGroup();
    if (!whole)
        LOG_ERROR("Watch folders: NOT writing: the stored watch folders in \"%s\" could not be read whole and are "
                  "kept as they are. Watch folders added or changed are not saved.",
                  qPrintable(settings.fileName()));
    return whole;
}

// The legacy group is the source of what was read only while the current one holds no Location;
// then a blob that could not be read whole is kept as it is.
bool mayRewriteLegacy(QSettings& settings)
{
    return storedArraySize(settings, kGroup + u'/' + kLocationsArray + QStringLiteral("/size")) > 0 ||
           legacyFormWhole(settings);
}

// Removes every entry of the Location under folder with the identity; drops an emptied Location.
void removeIdentity(WatchFolderLocations& locations, const QUuid& id, const QString& folder, uint64_t identity)
{
    auto location = locations.find(id);
    if (location == locations.end())
        return;
    WatchFolderEntries& entries = location.value();
    for (auto it = entries.find(folder); it != entries.end() && it.key() == folder;) {
        if (it.value() && it.value()->identityHash() == identity)
            it = entries.erase(it);
        else
            ++it;
    }
    if (entries.isEmpty())
        locations.erase(location);
}

void updateFirstMatching(WatchFolderEntries& entries, const WatchFolderEntryPtr& entry)
{
    for (auto it = entries.find(entry->watchFolder); it != entries.end() && it.key() == entry->watchFolder; ++it) {
        const WatchFolderEntryPtr& stored = it.value();
        if (stored && stored->watchUserName == entry->watchUserName && stored->localUserName == entry->localUserName &&
            stored->localFolder == entry->localFolder) {
            it.value() = entry;
            return;
        }
    }
}

// The entries as the settings hold them: each large snapshot as a reference to its file, which is
// written first. The caller's entries are not changed.
MergedLocations storedForm(MergedLocations locations, const WatchFolderSnapshotFiles& files)
{
    for (auto& [id, entries] : locations) {
        for (WatchFolderEntryPtr& entry : entries) {
            if (!entry || (entry->watchFolderSnapshot.size() <= WatchFolderSnapshotFiles::kInlineLimit &&
                           entry->localFolderSnapshot.size() <= WatchFolderSnapshotFiles::kInlineLimit))
                continue;
            WatchFolderEntryPtr stored = entry->storedCopy();
            stored->watchFolderSnapshot = files.stored(entry->watchFolderSnapshot);
            stored->localFolderSnapshot = files.stored(entry->localFolderSnapshot);
            entry = std::move(stored);
        }
    }
    return locations;
}

// Puts the snapshots that references stand for into freshly read entries.
void resolveSnapshots(QSettings& settings, WatchFolderLocations& locations)
{
    const WatchFolderSnapshotFiles files(settings.fileName());
    for (WatchFolderEntries& entries : locations) {
        for (const WatchFolderEntryPtr& entry : std::as_const(entries)) {
            if (!entry)
                continue;
            entry->watchFolderSnapshot = files.resolved(entry->watchFolderSnapshot);
            entry->localFolderSnapshot = files.resolved(entry->localFolderSnapshot);
        }
    }
}

// The current form as stored, snapshots as references. False when not read whole.
bool readStoredArrays(QSettings& settings, WatchFolderLocations& locations)
{
    registerStoredTypes();
    // Read as the writer sees it: the file alone.
    settings.setFallbacksEnabled(false);
    settings.beginGroup(kGroup);
    const bool whole = currentFormWhole(settings);
    if (whole)
        readWholeForm(settings, locations);
    else
        readPresentEntries(settings, locations);
    settings.endGroup();
    return whole && !storeReadFailed(settings);
}

// The current form, or the legacy one when the current holds no Location; snapshots as references.
bool readStoredForm(QSettings& settings, WatchFolderLocations& locations)
{
    const bool whole = readStoredArrays(settings, locations);
    if (!locations.isEmpty())
        return whole;
    return readLegacyForm(settings, locations) && whole;
}

// What both forms hold for every snapshot; empty when the store was not read whole.
std::optional<QStringList> storedSnapshots(QSettings& settings)
{
    WatchFolderLocations current;
    WatchFolderLocations legacy;
    if (!readStoredArrays(settings, current) || !readLegacyForm(settings, legacy))
        return std::nullopt;
    QStringList snapshots;
    for (const WatchFolderLocations* locations : {&current, &legacy})
        for (const WatchFolderEntries& entries : *locations)
            for (const WatchFolderEntryPtr& entry : entries)
                snapshots << entry->watchFolderSnapshot << entry->localFolderSnapshot;
    return snapshots;
}

int entryCount(const WatchFolderLocations& locations)
{
    int count = 0;
    for (const WatchFolderEntries& entries : locations)
        for (const WatchFolderEntryPtr& entry : entries)
            count += entry ? 1 : 0;
    return count;
}

// The watch folders a copy of the store holds, as far as they can be read.
int storedEntryCount(const QString& file)
{
    QSettings settings(file, QSettings::NativeFormat);
    WatchFolderLocations locations;
    readStoredForm(settings, locations);
    return entryCount(locations);
}

} // namespace

void syncWatchFolderStore(QSettings& settings)
{
    settings.sync();
    if (storeWriteFailed(settings)) {
        LOG_ERROR("Watch folders: the settings store \"%s\" could not be written.", qPrintable(settings.fileName()));
        return;
    }
    // Only once the settings that referred to them are replaced, and only from a store known whole.
    if (const std::optional<QStringList> snapshots = storedSnapshots(settings))
        WatchFolderSnapshotFiles(settings.fileName()).keepOnly(*snapshots);
}

void writeWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold)
{
    QSettings settings;
    settings.setFallbacksEnabled(false);
    if (!mayRewrite(settings))
        return;
    protectStore(settings);
    const WatchFolderSnapshotFiles files(settings.fileName());
    writeCurrentForm(settings, storedForm(mergeLocations(active, onHold), files));
    syncWatchFolderStore(settings);
}

void saveWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold)
{
    QSettings settings;
    saveWatchFoldersSettings(settings, active, onHold);
    syncWatchFolderStore(settings);
}

void saveWatchFoldersSettings(QSettings& settings, const WatchFolderLocations& active,
                              const WatchFolderLocations& onHold)
{
    registerStoredTypes();
    // Compared with the file that is written, never with values of the fallback files.
    settings.setFallbacksEnabled(false);
    if (!mayRewrite(settings))
        return;
    const bool legacy = mayRewriteLegacy(settings);
    protectStore(settings);
    const WatchFolderSnapshotFiles files(settings.fileName());
    const MergedLocations merged = storedForm(mergeLocations(active, onHold), files);
    writeCurrentForm(settings, merged);
    if (legacy)
        writeLegacyForm(settings, merged);
}

bool readWatchFoldersArrays(WatchFolderLocations& locations)
{
    QSettings settings;
    return readWatchFoldersArrays(settings, locations);
}

bool readWatchFoldersArrays(QSettings& settings, WatchFolderLocations& locations)
{
    const bool whole = readStoredArrays(settings, locations);
    resolveSnapshots(settings, locations);
    return whole;
}

bool readCurrentWatchFoldersSettings(WatchFolderLocations& locations)
{
    QSettings settings;
    return readCurrentWatchFoldersSettings(settings, locations);
}

bool readCurrentWatchFoldersSettings(QSettings& settings, WatchFolderLocations& locations)
{
    const bool whole = readStoredForm(settings, locations);
    resolveSnapshots(settings, locations);
    return whole;
}

QString keepDamagedWatchFolderStore(const WatchFolderLocations& read)
{
    const QString path = QSettings().fileName();
    const QString file = QDir::toNativeSeparators(path);
    const QString copy = keepDamagedCopy(path);
    const QString whole = pinWholeStore(path, storedEntryCount, entryCount(read));
    QString text = QCoreApplication::translate("WatchFolderStore",
                                               "The watch folders in the settings store '%1' could not be read whole: "
                                               "those that could are shown, but none is saved to it, so that the "
                                               "others are not lost.")
                       .arg(file);
    text += QLatin1Char(' ');
    text += copy.isEmpty() ? QCoreApplication::translate("WatchFolderStore", "No copy of it could be kept.")
                           : QCoreApplication::translate("WatchFolderStore", "A copy of it was kept as '%1'.")
                                 .arg(QDir::toNativeSeparators(copy));
    text += QLatin1Char(' ');
    if (whole.isEmpty())
        text += QCoreApplication::translate("WatchFolderStore",
                                            "There is no earlier whole copy of the store to go back to.");
    else
        text += QCoreApplication::translate("WatchFolderStore",
                                            "The store as it was before an earlier change, when it was last read "
                                            "whole, is kept as '%1': to go back to it, quit and copy it over '%2'.")
                    .arg(QDir::toNativeSeparators(whole), file);
    LOG_ERROR("Watch folders: the stored watch folders in \"%s\" could not be read whole; a copy is kept as \"%s\".",
              qPrintable(path), qPrintable(copy));
    return text;
}

void updateStoredEntry(const WatchFolderEntryPtr& entry, StoredEntryChange change, const WatchFolderLocations& onHold)
{
    QSettings settings;
    updateStoredEntry(settings, entry, change, onHold);
    syncWatchFolderStore(settings);
}

void updateStoredEntry(QSettings& settings, const WatchFolderEntryPtr& entry, StoredEntryChange change,
                       const WatchFolderLocations& onHold)
{
    if (!entry)
        return;
    // Snapshots stay references: the entries not changed are written back as they are.
    WatchFolderLocations stored;
    readStoredForm(settings, stored);
    WatchFolderLocations held = onHold;
    const QUuid& id = entry->watchLocationId;
    const uint64_t identity = entry->identityHash();
    if (!stored.contains(id)) {
        if (change == StoredEntryChange::Delete)
            removeIdentity(held, id, entry->watchFolder, identity);
        else if (change == StoredEntryChange::Add)
            stored[id].insert(entry->watchFolder, entry);
        else
            LOG_INFO("Trying to update/delete an entry for a location for which no watch folder is present             "
                     "-- seems somthing need to be investigate for location id -: %s",
                     qPrintable(id.toString(QUuid::WithBraces)));
    } else if (change == StoredEntryChange::Update) {
        updateFirstMatching(stored[id], entry);
    } else if (change == StoredEntryChange::Add) {
        // One automation is stored once: a second copy would register and run twice.
        removeIdentity(stored, id, entry->watchFolder, identity);
        stored[id].insert(entry->watchFolder, entry);
    } else {
        removeIdentity(stored, id, entry->watchFolder, identity);
        removeIdentity(held, id, entry->watchFolder, identity);
    }
    saveWatchFoldersSettings(settings, stored, held);
}
