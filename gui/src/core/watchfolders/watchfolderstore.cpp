#include "core/watchfolders/watchfolderstore.h"

#include "arch/Logger.h"
#include "core/common/damagedcopy.h"
#include "core/common/privatefile.h"
#include "core/common/storestatus.h"
#include "core/common/wholestore.h"
#include "core/values/watchfolderentrystream.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

const QString kGroup = QStringLiteral("WatchFolders");
const QString kLegacyGroup = QStringLiteral("WatchFolderV1");
const QString kLocationsArray = QStringLiteral("Locations");
const QString kEntriesArray = QStringLiteral("WatchFolder");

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

WatchFolderEntry::FileTimes readFileTimes(const QSettings& settings, const QString& key)
{
    return settings.value(key).value<WatchFolderEntry::FileTimes>();
}

// Read as a signed number into the unsigned field; through 64 bits, as a text store keeps
// "4000000000" where a binary one keeps the same bits as a negative int.
uint32_t storedUnsigned(const QSettings& settings, const QString& key)
{
    return static_cast<uint32_t>(settings.value(key).toLongLong());
}

WatchFolderEntryPtr readEntry(const QSettings& settings)
{
    auto entry = std::make_shared<WatchFolderEntry>();
    entry->watchLocationId = settings.value(QStringLiteral("watchLocationId")).toUuid();
    entry->localLocationId = settings.value(QStringLiteral("localLocationId")).toUuid();
    entry->watchUid = settings.value(QStringLiteral("watchUid")).toString();
    entry->localUid = settings.value(QStringLiteral("localUid")).toString();
    entry->watchUserId = settings.value(QStringLiteral("watchUserId")).toString();
    entry->localUserId = settings.value(QStringLiteral("localUserId")).toString();
    entry->watchApiVersion = settings.value(QStringLiteral("watchApiVersion")).toInt();
    entry->localApiVersion = settings.value(QStringLiteral("localApiVersion")).toInt();
    entry->watchUserName = settings.value(QStringLiteral("watchUserName")).toString();
    entry->localUserName = settings.value(QStringLiteral("localUserName")).toString();
    entry->watchFolder = settings.value(QStringLiteral("watchFolder")).toString();
    entry->localFolder = settings.value(QStringLiteral("localFolder")).toString();
    entry->includePattern = settings.value(QStringLiteral("includePattern")).toString();
    entry->excludePattern = settings.value(QStringLiteral("excludePattern")).toString();
    entry->description = settings.value(QStringLiteral("description")).toString();
    entry->watchSentHistory = readFileTimes(settings, QStringLiteral("watchSentHistory"));
    entry->localSentHistory = readFileTimes(settings, QStringLiteral("localSentHistory"));
    entry->watchSuspendFiles = readFileTimes(settings, QStringLiteral("watchSuspendFiles"));
    entry->localSuspendFiles = readFileTimes(settings, QStringLiteral("localSuspendFiles"));
    entry->watchFolderSnapshot = settings.value(QStringLiteral("watchFolderSnapshot")).toString();
    entry->localFolderSnapshot = settings.value(QStringLiteral("localFolderSnapshot")).toString();
    entry->createTime = settings.value(QStringLiteral("createTime")).toDateTime();
    entry->direction = settings.value(QStringLiteral("direction")).toInt();
    entry->duration = storedUnsigned(settings, QStringLiteral("duration"));
    entry->durationStr = settings.value(QStringLiteral("durationStr")).toString();
    entry->interval = storedUnsigned(settings, QStringLiteral("interval"));
    entry->intervalStr = settings.value(QStringLiteral("intervalStr")).toString();
    entry->enabled = settings.value(QStringLiteral("enabled")).toBool();
    entry->ignoreSentFiles = settings.value(QStringLiteral("ignoreSentFiles")).toBool();
    entry->propagateSrcDeletion = settings.value(QStringLiteral("propagateSrcDeletion")).toBool();
    entry->watchFolderVersion = settings.value(QStringLiteral("watchFolderVersion")).toUInt();
    const QString urgency = settings.value(QStringLiteral("urgency")).toString();
    if (!urgency.isEmpty())
        entry->urgency = urgency;
    entry->transferFilesIndividually = settings.value(QStringLiteral("transferFilesIndividually")).toBool();
    return entry;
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

// The keys of one entry, as the reader takes them in.
const QSet<QString>& entryKeys()
{
    static const QSet<QString> keys = [] {
        const QStringList names = WatchFolderEntry().toVariantMap().keys();
        return QSet<QString>(names.begin(), names.end());
    }();
    return keys;
}

// An array element's number as the settings library writes it ("1", never "01"); 0 for anything else.
int elementNumber(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && number > 0 && QString::number(number) == text ? number : 0;
}

// An array's stored size; -1 when it is missing or not a number.
int storedSize(const QSettings& settings, const QString& key)
{
    bool ok = false;
    const int size = settings.value(key).toInt(&ok);
    return ok && size >= 0 ? size : -1;
}

QString locationPrefix(int location)
{
    return kLocationsArray + u'/' + QString::number(location) + u'/' + kEntriesArray + u'/';
}

// The entry numbers with keys under each "Locations" element, from the keys of the current group.
// An element with only its size is there, without entries. Keys of any other shape are left out.
std::map<int, std::set<int>> presentEntries(const QStringList& keys)
{
    std::map<int, std::set<int>> present;
    for (const QString& key : keys) {
        const QStringList parts = key.split(u'/');
        if (parts.size() < 4 || parts[0] != kLocationsArray || parts[2] != kEntriesArray)
            continue;
        const int location = elementNumber(parts[1]);
        if (location == 0)
            continue;
        std::set<int>& entries = present[location];
        if (parts.size() == 5 && elementNumber(parts[3]) > 0)
            entries.insert(elementNumber(parts[3]));
    }
    return present;
}

// A key the reader takes in: an array size, or a known key of an entry, with a readable value.
bool readableKey(const QSettings& settings, const QString& key)
{
    if (key == kLocationsArray + QStringLiteral("/size"))
        return true;
    const QStringList parts = key.split(u'/');
    if (parts.size() == 4 && parts[3] == QLatin1String("size"))
        return parts[0] == kLocationsArray && elementNumber(parts[1]) > 0 && parts[2] == kEntriesArray;
    return parts.size() == 5 && parts[0] == kLocationsArray && elementNumber(parts[1]) > 0 &&
           parts[2] == kEntriesArray && elementNumber(parts[3]) > 0 && entryKeys().contains(parts[4]) &&
           settings.value(key).isValid();
}

// True when the reader takes in every key of the current group and each size counts exactly the
// elements stored: writing back what was read then loses nothing. Called inside the group.
bool currentFormWhole(const QSettings& settings)
{
    const QStringList keys = settings.allKeys();
    if (keys.isEmpty())
        return true;
    for (const QString& key : keys)
        if (!readableKey(settings, key))
            return false;
    const std::map<int, std::set<int>> present = presentEntries(keys);
    const int locations = storedSize(settings, kLocationsArray + QStringLiteral("/size"));
    if (locations != int(present.size()) || (!present.empty() && present.rbegin()->first != locations))
        return false;
    for (const auto& [location, entries] : present) {
        const int size = storedSize(settings, locationPrefix(location) + QStringLiteral("size"));
        if (size != int(entries.size()) || (!entries.empty() && *entries.rbegin() != size))
            return false;
    }
    return true;
}

// The array walk of the settings library, for a group known to be whole.
void readWholeForm(QSettings& settings, WatchFolderLocations& locations)
{
    const int count = settings.beginReadArray(kLocationsArray);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        WatchFolderEntries entries;
        const int entryCount = settings.beginReadArray(kEntriesArray);
        for (int j = 0; j < entryCount; ++j) {
            settings.setArrayIndex(j);
            WatchFolderEntryPtr entry = readEntry(settings);
            entries.insert(entry->watchFolder, std::move(entry));
        }
        settings.setArrayIndex(0);
        const QUuid id = settings.value(QStringLiteral("watchLocationId")).toUuid();
        settings.endArray();
        locations.insert(id, entries);
    }
    settings.endArray();
}

// For a damaged group: every entry that has keys, whatever the sizes say; elements that share an
// id are merged, so that nothing readable is dropped.
void readPresentEntries(QSettings& settings, WatchFolderLocations& locations)
{
    for (const auto& [location, numbers] : presentEntries(settings.allKeys())) {
        WatchFolderEntries entries;
        QUuid id;
        for (int number : numbers) {
            settings.beginGroup(locationPrefix(location) + QString::number(number));
            WatchFolderEntryPtr entry = readEntry(settings);
            settings.endGroup();
            if (entries.isEmpty())
                id = entry->watchLocationId;
            entries.insert(entry->watchFolder, std::move(entry));
        }
        WatchFolderEntries& merged = locations[id];
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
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
    return storedSize(settings, kGroup + u'/' + kLocationsArray + QStringLiteral("/size")) > 0 ||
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

} // namespace

void writeWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold)
{
    QSettings settings;
    settings.setFallbacksEnabled(false);
    if (!mayRewrite(settings))
        return;
    protectStore(settings);
    writeCurrentForm(settings, mergeLocations(active, onHold));
}

void saveWatchFoldersSettings(const WatchFolderLocations& active, const WatchFolderLocations& onHold)
{
    QSettings settings;
    saveWatchFoldersSettings(settings, active, onHold);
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
    const MergedLocations merged = mergeLocations(active, onHold);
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

bool readCurrentWatchFoldersSettings(WatchFolderLocations& locations)
{
    QSettings settings;
    return readCurrentWatchFoldersSettings(settings, locations);
}

bool readCurrentWatchFoldersSettings(QSettings& settings, WatchFolderLocations& locations)
{
    const bool whole = readWatchFoldersArrays(settings, locations);
    if (!locations.isEmpty())
        return whole;
    return readLegacyForm(settings, locations) && whole;
}

QString keepDamagedWatchFolderStore()
{
    const QString path = QSettings().fileName();
    const QString file = QDir::toNativeSeparators(path);
    const QString copy = keepDamagedCopy(path);
    const QString whole = pinWholeStore(path);
    QString text = QCoreApplication::translate("WatchFolderStore",
                                               "The watch folders in the settings store '%1' could not be read whole: "
                                               "those that could are shown, but none is saved to it, so that the "
                                               "others are not lost.")
                       .arg(file);
    text += QLatin1Char(' ');
    text += copy.isEmpty() ? QCoreApplication::translate("WatchFolderStore", "No copy of it could be kept.")
                           : QCoreApplication::translate("WatchFolderStore", "A copy of it was kept as '%1'.")
                                 .arg(QDir::toNativeSeparators(copy));
    if (!whole.isEmpty())
        text += QLatin1Char(' ') + QCoreApplication::translate("WatchFolderStore",
                                                               "The store as it was before an earlier change, when "
                                                               "it was last read whole, is kept as '%1': to go back "
                                                               "to it, quit and copy it over '%2'.")
                                       .arg(QDir::toNativeSeparators(whole), file);
    LOG_ERROR("Watch folders: the stored watch folders in \"%s\" could not be read whole; a copy is kept as \"%s\".",
              qPrintable(path), qPrintable(copy));
    return text;
}

void updateStoredEntry(const WatchFolderEntryPtr& entry, StoredEntryChange change, const WatchFolderLocations& onHold)
{
    QSettings settings;
    updateStoredEntry(settings, entry, change, onHold);
}

void updateStoredEntry(QSettings& settings, const WatchFolderEntryPtr& entry, StoredEntryChange change,
                       const WatchFolderLocations& onHold)
{
    if (!entry)
        return;
    WatchFolderLocations stored;
    readCurrentWatchFoldersSettings(settings, stored);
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
