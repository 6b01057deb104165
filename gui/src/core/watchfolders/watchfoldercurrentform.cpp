/*
 * Loads watch-folder entries from a QSettings group into a map of locations, in two ways.
 * readWholeForm follows the stored array sizes, while readPresentEntries ignores them and works
 * from the keys that exist. currentFormWhole compares the two views, and its answer tells a caller
 * which reader suits the group. Both readers fill each entry through readEntry and take the
 * location's id from its first entry. Element numbers in the keys start at 1, but setArrayIndex
 * counts from 0.
 */
#include "core/watchfolders/watchfoldercurrentform.h"

#include <QSet>
#include <QSettings>
#include <QStringList>

#include <map>
#include <set>
#include <utility>

namespace {

const QString& kLocationsArray = kWatchFolderLocationsArray;
const QString& kEntriesArray = kWatchFolderEntriesArray;

// A missing key, or a value that does not convert to FileTimes, gives a default-constructed one.
WatchFolderEntry::FileTimes readFileTimes(const QSettings& settings, const QString& key)
{
    return settings.value(key).value<WatchFolderEntry::FileTimes>();
}

// Read as a signed number into the unsigned field; through 64 bits, as a text store keeps
// "4000000000" where a binary one keeps the same bits as a negative int.
uint32_t storedUnsigned(const QSettings& settings, const QString& key)
{
    // Both stored forms end up the same: the text "4000000000" casts straight to 4000000000, and
    // the negative int -294967296 wraps to 4294967296 - 294967296 = 4000000000. A missing key
    // gives 0.
    return static_cast<uint32_t>(settings.value(key).toLongLong());
}

// Keys are relative, so the caller must already have opened the entry's group or array element. A
// missing key gives the zero or empty value of its type, with urgency as the exception.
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
    // An absent or empty urgency keeps the value a new WatchFolderEntry starts with, where a plain
    // assignment would blank it.
    const QString urgency = settings.value(QStringLiteral("urgency")).toString();
    if (!urgency.isEmpty())
        entry->urgency = urgency;
    entry->transferFilesIndividually = settings.value(QStringLiteral("transferFilesIndividually")).toBool();
    return entry;
}

// The keys of one entry, as the reader takes them in.
const QSet<QString>& entryKeys()
{
    // Built once, from the map of a default entry. readEntry and toVariantMap have to name the
    // same keys: one missing from the map makes currentFormWhole reject the group, and one missing
    // from readEntry passes that check but is not loaded.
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
    // Printing the number again rejects other spellings: "01" parses to 1 but prints as "1", so it
    // yields 0. Two different key texts therefore cannot stand for the same element.
    return ok && number > 0 && QString::number(number) == text ? number : 0;
}

// Location 2 gives "Locations/2/WatchFolder/"; append "size" or an entry number.
QString locationPrefix(int location)
{
    return kLocationsArray + u'/' + QString::number(location) + u'/' + kEntriesArray + u'/';
}

// The entry numbers with keys under each "Locations" element, from the keys of the current group.
// An element with only its size is there, without entries. Keys of any other shape are left out.
std::map<int, std::set<int>> presentEntries(const QStringList& keys)
{
    // The ordered containers matter: currentFormWhole takes the last item as the highest number,
    // and readPresentEntries takes the first entry as the one that gives the id.
    std::map<int, std::set<int>> present;
    for (const QString& key : keys) {
        const QStringList parts = key.split(u'/');
        // The shortest key of interest is "Locations/1/WatchFolder/size", with four parts; an
        // entry's key has five, such as "Locations/1/WatchFolder/2/watchUid".
        if (parts.size() < 4 || parts[0] != kLocationsArray || parts[2] != kEntriesArray)
            continue;
        const int location = elementNumber(parts[1]);
        if (location == 0)
            continue;
        // The lookup creates the location before the entry number is tested, which is how an
        // element with only a size gets an empty set.
        std::set<int>& entries = present[location];
        if (parts.size() == 5 && elementNumber(parts[3]) > 0)
            entries.insert(elementNumber(parts[3]));
    }
    return present;
}

// A key the reader takes in: an array size, or a known key of an entry, with a readable value.
bool readableKey(const QSettings& settings, const QString& key)
{
    // The size of the outer array, "Locations/size".
    if (key == kLocationsArray + QStringLiteral("/size"))
        return true;
    const QStringList parts = key.split(u'/');
    if (parts.size() == 4 && parts[3] == QLatin1String("size"))
        return parts[0] == kLocationsArray && elementNumber(parts[1]) > 0 && parts[2] == kEntriesArray;
    // Besides having the right shape, the key must give a valid variant; a key that is listed but
    // has no usable value counts as unreadable.
    return parts.size() == 5 && parts[0] == kLocationsArray && elementNumber(parts[1]) > 0 &&
           parts[2] == kEntriesArray && elementNumber(parts[3]) > 0 && entryKeys().contains(parts[4]) &&
           settings.value(key).isValid();
}

} // namespace

int storedArraySize(const QSettings& settings, const QString& key)
{
    // A negative size also becomes -1. As no element count equals -1, currentFormWhole needs no
    // separate test for a missing size.
    bool ok = false;
    const int size = settings.value(key).toInt(&ok);
    return ok && size >= 0 ? size : -1;
}

bool currentFormWhole(const QSettings& settings)
{
    // An empty group is whole, as there is nothing in it to lose. It has to be let through here,
    // because the missing outer size would fail the comparison below.
    const QStringList keys = settings.allKeys();
    if (keys.isEmpty())
        return true;
    for (const QString& key : keys)
        if (!readableKey(settings, key))
            return false;
    const std::map<int, std::set<int>> present = presentEntries(keys);
    const int locations = storedArraySize(settings, kLocationsArray + QStringLiteral("/size"));
    // The numbers are distinct and start at 1, so a count of n with a highest number of n means 1
    // to n without a gap. Elements 1 and 3 with size 2 pass the count but fail here, since 3 is
    // not 2; the array walk would read 1 and 2 and miss 3.
    if (locations != int(present.size()) || (!present.empty() && present.rbegin()->first != locations))
        return false;
    for (const auto& [location, entries] : present) {
        // The same test one level down. A location whose entry array has no stored size gives -1
        // and fails even when its entries are complete.
        const int size = storedArraySize(settings, locationPrefix(location) + QStringLiteral("size"));
        if (size != int(entries.size()) || (!entries.empty() && *entries.rbegin() != size))
            return false;
    }
    return true;
}

void readWholeForm(QSettings& settings, WatchFolderLocations& locations)
{
    const int count = settings.beginReadArray(kLocationsArray);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        WatchFolderEntries entries;
        // Opened inside element i, so this nested array resolves to the entries of that location
        // alone.
        const int entryCount = settings.beginReadArray(kEntriesArray);
        for (int j = 0; j < entryCount; ++j) {
            settings.setArrayIndex(j);
            WatchFolderEntryPtr entry = readEntry(settings);
            entries.insert(entry->watchFolder, std::move(entry));
        }
        // Goes back to the first entry, whose watchLocationId serves for the whole location. This
        // must come before endArray, while the keys still resolve inside the entry array. Without
        // entries the key is missing and the id is null.
        settings.setArrayIndex(0);
        const QUuid id = settings.value(QStringLiteral("watchLocationId")).toUuid();
        settings.endArray();
        locations.insert(id, entries);
    }
    settings.endArray();
}

void readPresentEntries(QSettings& settings, WatchFolderLocations& locations)
{
    // The numbers are collected before any group is opened, because allKeys returns only the keys
    // below the current group.
    for (const auto& [location, numbers] : presentEntries(settings.allKeys())) {
        WatchFolderEntries entries;
        QUuid id;
        for (int number : numbers) {
            // Opens the entry by its full path, such as "Locations/2/WatchFolder/3", rather than
            // with beginReadArray, so wrong or missing sizes play no part. The path counts as one
            // group, so a single endGroup closes it.
            settings.beginGroup(locationPrefix(location) + QString::number(number));
            WatchFolderEntryPtr entry = readEntry(settings);
            settings.endGroup();
            // The lowest-numbered entry gives the id, as in readWholeForm.
            if (entries.isEmpty())
                id = entry->watchLocationId;
            entries.insert(entry->watchFolder, std::move(entry));
        }
        // Adds to what is already stored under this id instead of replacing it. An element without
        // entries still has a null id here and leaves an empty location under it.
        WatchFolderEntries& merged = locations[id];
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
}
