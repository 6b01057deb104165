// The Location model's persistence: the platform store and the parked copy.
#include "core/locations/locationmodel.h"

#include "arch/Logger.h"
#include "core/common/apphelpers.h"
#include "core/common/damagedcopy.h"
#include "core/common/privatefile.h"
#include "core/common/seam.h"
#include "core/common/storestatus.h"
#include "core/common/wholestore.h"
#include "core/locations/locationsui.h"
#include "core/values/incrementnamesuffix.h"
#include "core/values/privatestring.h"
#include "core/values/tokenmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Loads the model from the platform store or an import file, and writes it back without dropping a
// list it could not read. readSettings works on an in-memory copy, passes the stored entries
// within its limits to readEntry and, for the platform store, leaves its verdict in members such
// as mHiddenEntries, mLoadedEntries and mStoreReadWhole. writeSettings decides by them whether the
// list may be replaced, so a read has to come before a write. For a store written in place,
// backupLocations parks the old list first, and restoreLocationsBackup puts it back when a read
// loaded nothing.
const QString kLocations = QStringLiteral("locations");
const QString kBackup = QStringLiteral("locationsBackup");
const QString kLocal = QStringLiteral("local");
// Far more Locations than anyone keeps; a store claiming more is not read beyond them.
constexpr int kMaxStoredEntries = 10000;
// Problems of single entries are named up to this many; the rest are counted.
constexpr int kEntryWarnings = 10;
// Keys listed when a stored list could not be read in full.
constexpr int kListedKeys = 200;

// Has to return true: QSettings takes false from a read function as a format error and would show
// it in status().
bool readNothing(QIODevice&, QSettings::SettingsMap&)
{
    return true;
}

bool writeNothing(QIODevice&, const QSettings::SettingsMap&)
{
    return true;
}

// A settings object that only lives in memory: its format neither reads nor writes a file.
QSettings::Format memoryFormat()
{
    // Static because each registerFormat call uses up one of the few custom formats QSettings
    // offers, and because protectStoreFile and writeSettings compare a store's format with this
    // one value.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("velmorantmemory"), readNothing,
                                                                      writeNothing);
    return format;
}

QByteArray local8(const QString& text)
{
    return text.toLocal8Bit();
}

// Tells three cases apart: a missing key gives 50000, a value already of the SendRate type is
// returned as it is, and the rest goes through a double, where text that is no number gives 0. So
// "12.5" gives a rate of 12.5 and "abc" a rate of 0.
zx::velmorant::SendRate rateValue(const QVariant& value)
{
    if (!value.isValid())
        return zx::velmorant::SendRate(50000);
    if (value.metaType() == QMetaType::fromType<zx::velmorant::SendRate>())
        return value.value<zx::velmorant::SendRate>();
    bool ok = false;
    const double rate = value.toDouble(&ok);
    return zx::velmorant::SendRate(ok ? rate : 0);
}

// Entries of the array group with a name that the reader takes.
int countNamedEntries(const QSettings& settings, const QString& group)
{
    const QString prefix = group + QLatin1Char('/');
    int count = 0;
    for (const QString& key : settings.allKeys()) {
        if (!key.startsWith(prefix) || !key.endsWith(QLatin1String("/name")))
            continue;
        // Leaves out the same two names as readEntry, so that the count matches what a read could
        // load.
        const QString name = settings.value(key).toString();
        if (!name.isEmpty() && name != QLatin1String("Local"))
            ++count;
    }
    return count;
}

} // namespace

// The default constructor finds the store by the organisation and application names set on
// QCoreApplication, so these must be set before the first call.
std::unique_ptr<QSettings> LocationModel::openStore()
{
    return std::make_unique<QSettings>();
}

void LocationModel::protectStoreFile(const QSettings& settings)
{
    const QFileInfo file(settings.fileName());
    if (settings.format() == memoryFormat() || settings.fileName().isEmpty())
        return;
    // Comes before the chmod, which needs an existing folder; on a first run there may be none.
    // Mode 0700 then leaves the folder to its owner alone.
    QDir().mkpath(file.absolutePath());
    ::chmod(QFile::encodeName(file.absolutePath()).constData(), 0700);
    preparePrivateFile(file.absoluteFilePath());
}

int LocationModel::countKeysUnder(const QSettings& settings, const QString& group)
{
    // The slash keeps groups with the same beginning apart: without it, "locationsBackup/1/name"
    // would count as a key of "locations".
    const QString prefix = group + QLatin1Char('/');
    const QStringList keys = settings.allKeys();
    return int(std::count_if(keys.begin(), keys.end(), [&](const QString& key) { return key.startsWith(prefix); }));
}

int LocationModel::countNamedBackupEntries(const QSettings& settings)
{
    return countNamedEntries(settings, kBackup);
}

// Handed to pinWholeStore and keepWholeStore as a callback, so it works from a path alone and uses
// nothing of the model. A file with an error status counts as holding no Locations.
int LocationModel::countStoredLocations(const QString& file)
{
    const QSettings settings(file, QSettings::NativeFormat);
    return settings.status() == QSettings::NoError ? countNamedEntries(settings, kLocations) : 0;
}

// The rule that guards the stored list: it must not be replaced while it holds entries that were
// not looked at, or entry keys of which none became a Location. A list with its size key alone has
// no entry keys, so it can be replaced. The answer rests on the last read of the platform store.
bool LocationModel::keepsStoredList() const
{
    return mHiddenEntries || (mStoredEntryKeys > 0 && mLoadedEntries == 0);
}

// Reads the platform store and import files alike; the format tells which it is. Returns the
// number of list entries loaded, plus one if the file had a group for the local Location, so 0
// means that nothing usable was found. Null settings also give 0.
int LocationModel::readSettings(QSettings* settings)
{
    if (!settings)
        return 0;
    const bool platformStore = settings->format() == QSettings::NativeFormat;
    // Entering groups and arrays happens on this copy, so the caller's object stays at its root
    // and can still be asked for full keys.
    QSettings copy(QString(), memoryFormat());
    copySettings(*settings, copy, false);
    if (platformStore)
        logStoreState(*settings, copy);

    // Without the group, the local Location already in the model stays as it is.
    const bool localRead = settings->childGroups().contains(kLocal);
    if (localRead)
        readLocalGroup(copy);

    // Only entries that have keys are read: a size key alone (or one far-off entry) must not
    // make us walk through billions of empty ones.
    const std::vector<int> stored = storedEntries(*settings);
    // storedEntries returns the numbers in ascending order, so the last one is the highest.
    const int highest = stored.empty() ? 0 : stored.back();
    // A store cut short loses its size key (it is written last); the entries before the cut are
    // still there to read.
    const bool sizeMissing = highest > 0 && !copy.contains(kLocations + QStringLiteral("/size"));
    int size = copy.beginReadArray(kLocations);
    if (sizeMissing) {
        LOG_WARNING("Locations store: 'size' is missing; reading the %d entries present.", highest);
        size = highest;
    }
    // With a size of 1000000000 and entries 1 to 3, this is 3. With a size of 5 and entries 1, 2
    // and 7, it is 5; entry 7 is then left out below, and reportStoreRead marks the list as one
    // that must be kept.
    const int entries = std::min(size, highest);
    if (entries < size)
        LOG_WARNING("Locations store: 'size' claims %d entries but the highest stored entry is %d; reading the %d "
                    "that exist.",
                    size, highest, entries);
    std::vector<int> present;
    for (int entry : stored) {
        if (entry <= size)
            present.push_back(entry);
    }
    const bool capped = int(present.size()) > kMaxStoredEntries;
    if (capped) {
        LOG_WARNING("Locations store: %d entries are stored; reading the first %d.", int(present.size()),
                    kMaxStoredEntries);
        // The set's order makes this keep the lowest numbers. The capped flag goes on to
        // reportStoreRead, so the entries cut off here are not deleted by a later write.
        present.resize(kMaxStoredEntries);
    }
    int loaded = 0;
    int warned = 0;
    for (int entry : present) {
        // Array indexes start at 0 while the stored keys start at 1: entry 3, "locations/3/name",
        // is index 2.
        copy.setArrayIndex(entry - 1);
        const EntryRead read = readEntry(copy, entry - 1, entries, platformStore, &warned);
        if (read == EntryRead::Loaded)
            ++loaded;
        else
            warnSkipped(read, entry - 1, entries, &warned);
    }
    copy.endArray();
    // The counter goes on past the limit while the single warnings stop, so 13 problems give ten
    // warnings and "3 more" here.
    if (warned > kEntryWarnings)
        LOG_WARNING("Locations store: %d more problems with stored entries were not listed one by one.",
                    warned - kEntryWarnings);

    // An import must not touch these members: they describe the platform store, and writeSettings
    // relies on them. mSizeMissing is set first because reportStoreRead and reportStoreDamage read
    // it.
    if (platformStore) {
        mSizeMissing = sizeMissing;
        reportStoreRead(*settings, int(present.size()), size, highest, loaded, capped);
    }
    ZX_ASSERT(!mLocations.empty());
    rewriteOldPasswordForms(settings, platformStore, loaded);
    return loaded + (localRead ? 1 : 0);
}

// Passwords read under the shared key are held under the own one from here on; the store is
// written at once so that the shared form does not stay on disk until the next change.
void LocationModel::rewriteOldPasswordForms(QSettings* settings, bool platformStore, int loaded)
{
    // Taken and cleared before any write, so that the next read, of the store or of an import,
    // starts with a fresh flag.
    const bool converted = mSharedFormsRead;
    mSharedFormsRead = false;
    if (platformStore && converted) {
        LOG_INFO("Locations store: passwords were stored under the shared key; writing them under this user's own key.");
        writeSettings(*settings);
    } else if (!platformStore && loaded > 0) {
        // The settings object here is the import file, so the merged model goes out through
        // writeStore, which opens the platform store, and the file itself is left alone.
        writeStore();
    }
}

// Counts the problem even when it is no longer logged, since readSettings works out the unlisted
// rest from the same counter. The index starts at 0 and is shown as the entry number, one higher.
void LocationModel::warnSkipped(EntryRead reason, int index, int entries, int* warned) const
{
    if (++*warned > kEntryWarnings)
        return;
    if (reason == EntryRead::NamedLocal)
        LOG_WARNING("Locations store: entry %d of %d is named '%s'; skipped.", index + 1, entries, "Local");
    else
        LOG_WARNING("Locations store: entry %d of %d has an empty name; skipped.", index + 1, entries);
}

void LocationModel::logStoreState(const QSettings& store, const QSettings& copy) const
{
    LOG_INFO("Locations store: path='%s' status=%d writable=%d groups=[%s]", local8(store.fileName()).constData(),
             int(store.status()), int(store.isWritable()), local8(store.childGroups().join(QLatin1Char(','))).constData());
    // The two key counts belong together: a difference shows that keys were lost between the store
    // and the copy the entries are read from.
    LOG_INFO("Locations store: 'locations' keys in store=%d, in parsed copy=%d, 'locations/size'='%s'",
             countKeysUnder(store, kLocations), countKeysUnder(copy, kLocations),
             local8(store.value(QStringLiteral("locations/size")).toString()).constData());
}

// Builds on Location::makeLocal() and replaces the model's local Location whole. A key missing
// from the group takes the default given here, not the value the model held: without "transport",
// for example, the result is "udp".
void LocationModel::readLocalGroup(QSettings& copy)
{
    Location local = Location::makeLocal();
    copy.beginGroup(kLocal);
    local.setAutoBandwidth(copy.value(QStringLiteral("autoBandwidth"), true).toBool());
    local.setIncomingBandwidth(rateValue(copy.value(QStringLiteral("incomingBandwidth"))));
    local.setOutgoingBandwidth(rateValue(copy.value(QStringLiteral("outgoingBandwidth"))));
    local.mNavigation = pathFromText(copy.value(QStringLiteral("navigation"), homeDirectory()).toString());
    readSymlinkOptions(copy, local);
    local.mTransferFlags = copy.value(QStringLiteral("transferFlags"), 0).toUInt();
    local.mTransferFilesIndividually = copy.value(QStringLiteral("transferFilesIndividually"), false).toBool();
    local.setTransport(copy.value(QStringLiteral("transport"), QStringLiteral("udp")).toString());
    copy.endGroup();
    replaceLocation(local);
}

void LocationModel::readSymlinkOptions(QSettings& settings, Location& location) const
{
    if (!settings.value(QStringLiteral("useCustomSymlinkOptions"), false).toBool())
        return;
    zx::velmorant::CopyLinksFlags options = 1;
    // Both members are set together, and only for a key that is recognised. Unknown text leaves
    // the Location as if no custom options had been stored.
    if (symlinkOptionFromKey(settings.value(QStringLiteral("symlinkOptions")).toString(), options)) {
        location.mUseCustomSymlinkOptions = true;
        location.mSymlinkOptions = options;
    }
}

std::vector<int> LocationModel::storedEntries(const QSettings& settings) const
{
    // A set because each entry shows up once for every key it has; it also gives the ascending
    // order that readSettings relies on.
    std::set<int> entries;
    const QString prefix = kLocations + QLatin1Char('/');
    for (const QString& key : settings.allKeys()) {
        if (!key.startsWith(prefix))
            continue;
        const QStringList parts = key.split(QLatin1Char('/'), Qt::KeepEmptyParts);
        // "locations/3/name" splits into three parts with the number in the middle;
        // "locations/size" has two and belongs to no entry.
        if (parts.size() < 3)
            continue;
        bool ok = false;
        const int entry = parts[1].toInt(&ok, 10);
        if (ok && entry > 0)
            entries.insert(entry);
    }
    return std::vector<int>(entries.begin(), entries.end());
}

// Turns one array entry into a Location, and the order of steps counts. Names that cannot be
// loaded are turned away before anything changes, then the identity is settled, the name is
// masked, the password is put under the own key, and the model is changed last. The index starts
// at 0; the entries count serves the log texts alone.
LocationModel::EntryRead LocationModel::readEntry(QSettings& copy, int index, int entries, bool platformStore,
                                                  int* warned)
{
    QString name = copy.value(QStringLiteral("name")).toString();
    // This name is kept for the local Location, which has its own group and is read by
    // readLocalGroup.
    if (name == QLatin1String("Local"))
        return EntryRead::NamedLocal;
    if (name.isEmpty())
        return EntryRead::Unnamed;

    const QString address = copy.value(QStringLiteral("address")).toString();
    const QString loginUser = copy.value(QStringLiteral("loginUser")).toString();
    Location location;
    bool replace = false;
    if (platformStore) {
        const QUuid id = copy.value(QStringLiteral("id")).toUuid();
        // Ids must stay unique, as mRowById finds rows by them. An empty or repeated id is
        // therefore not taken over, and the Location is loaded under the id it was created with.
        if (!id.isNull() && !mRowById.count(id)) {
            location.mId = id;
        } else if (++*warned <= kEntryWarnings) {
            if (id.isNull())
                LOG_WARNING("Locations store: entry %d ('%s') has no readable id; keeping the new one assigned to it.",
                            index + 1, local8(name).constData());
            else
                LOG_WARNING("Locations store: entry %d ('%s') repeats the id of a location already loaded; keeping "
                            "the new one assigned to it.",
                            index + 1, local8(name).constData());
        }
    } else {
        // An import knows no ids of this model, so name, address and user decide. A match keeps
        // the existing id, so that whatever refers to that Location still finds it, and its
        // contents are replaced. Without a match the name is changed until it is free, so another
        // Location with the same name is not touched.
        const QModelIndex match = findIndexByNameAddressUser(name, address, loginUser);
        if (match.isValid()) {
            location.mId = mLocations[size_t(match.row())].mId;
            replace = true;
        } else {
            while (nameInUse(name))
                name = incrementNameSuffix(name);
        }
    }

    // Names made from a link before they were masked held its token.
    const bool tokenLogin = copy.value(QStringLiteral("tokenAuth"), false).toBool();
    // The test for an empty user matters: an empty text is contained in any name, and replacing it
    // would put the mask around every character.
    if (tokenLogin && !loginUser.isEmpty() && name.contains(loginUser))
        name.replace(loginUser, maskedToken(loginUser.toStdString()));
    location.mName = name;
    location.mNavigation = pathFromText(copy.value(QStringLiteral("navigation"), QStringLiteral("/")).toString());
    // Stores written before this user had a key of their own, and imports, protect passwords
    // with the shared key; from here on they are kept under the own one.
    const QByteArray storedPassword = copy.value(QStringLiteral("loginPassword")).toByteArray();
    QByteArray ownPassword = PrivateString::toOwnKey(storedPassword);
    // Stays set once one entry was converted; rewriteOldPasswordForms looks at it after the whole
    // list was read.
    mSharedFormsRead = mSharedFormsRead || ownPassword != storedPassword;
    // A file exported without passwords (the default) does not take the password of the Location
    // it replaces: that Location could no longer log in.
    if (replace && ownPassword.isEmpty())
        ownPassword = passwordOf(location.mId, tokenLogin);
    location.mLogin = LoginCredentials(tokenLogin, loginUser.toStdString(), std::string(), ownPassword);
    location.mAddress = address;
    location.mPreviousLinkAddress = copy.value(QStringLiteral("previousLinkAddress")).toString();
    location.mApiControlPort = uint16_t(copy.value(QStringLiteral("apiControlPort"), 0).toInt());
    location.mCreateUser = copy.value(QStringLiteral("createUser")).toString();
    location.mCreateTime = copy.value(QStringLiteral("createTime")).toDateTime();
    location.mUpdateTime = copy.value(QStringLiteral("updateTime")).toDateTime();
    readSymlinkOptions(copy, location);
    location.mTransferFlags = copy.value(QStringLiteral("transferFlags"), 0).toUInt();
    location.mTransferFilesIndividually = copy.value(QStringLiteral("transferFilesIndividually"), false).toBool();
    location.setTransport(copy.value(QStringLiteral("transport"), QStringLiteral("udp")).toString());
    // A file without the key keeps checking; our own writer always writes it.
    location.mVerifyHostIdentity = copy.value(QStringLiteral("verifyHostIdentity"), true).toBool();
    location.mHostIdentity = copy.value(QStringLiteral("hostIdentity")).toString();

    if (replace)
        replaceLocation(location);
    else
        appendStoredLocation(location);
    return EntryRead::Loaded;
}

// Gives the password only if the stored login is of the same kind, as a password kept for a token
// login is of no use to a user login and the other way round. An unknown id gives an empty result.
QByteArray LocationModel::passwordOf(const Location::ID& id, bool tokenLogin) const
{
    const Location* location = findById(id);
    return location && location->mLogin.mTokenAuth == tokenLogin ? location->mLogin.mPassword : QByteArray();
}

// Records what the read of the platform store found, for keepsStoredList and writeSettings to act
// on, and logs the keys if something was lost. The members are set before keepsStoredList is
// asked, since its answer comes from them.
void LocationModel::reportStoreRead(const QSettings& settings, int entriesRead, int size, int highest, int loaded,
                                    bool capped)
{
    mStoredKeys = countKeysUnder(settings, kLocations);
    // A list written empty holds its size key alone: an empty list, not one that could not be read.
    mStoredEntryKeys = mStoredKeys - (settings.contains(kLocations + QStringLiteral("/size")) ? 1 : 0);
    mLoadedEntries = loaded;
    // Entries beyond the cap were not read either; a write must not delete them.
    mHiddenEntries = size < highest || capped;
    if (size < highest)
        LOG_ERROR("Locations store: 'size' is %d but the store holds entries up to %d. The entries above %d are "
                  "invisible to this build and would be deleted by a write, so the stored list will be PRESERVED, "
                  "not overwritten.",
                  size, highest, size);
    LOG_INFO("Locations store: loaded %d location(s) of %d stored entries, from %d keys.", loaded, entriesRead,
             mStoredKeys);
    if (keepsStoredList()) {
        LOG_ERROR("Locations store holds %d keys but NO location could be read from it. The stored list will be "
                  "PRESERVED, not overwritten. Send the client log.",
                  mStoredKeys);
        logLocationKeys(settings);
    } else if (loaded < entriesRead) {
        // Some entries loaded, so the list may be replaced, and the next write drops those that
        // did not. The keys are logged while they still exist.
        LOG_WARNING("Locations store: %d of %d stored entries did not load and will not be written back.",
                    entriesRead - loaded, entriesRead);
        logLocationKeys(settings);
    } else if (mSizeMissing) {
        logLocationKeys(settings);
    }
    // What the file claimed: its size, or the entries its numbers show when the size is lost.
    reportStoreDamage(settings, std::max(size, highest), loaded);
}

// Decides whether the store was read whole, and tells the user if it was not. Copies are secured
// before the message is put together, because the text names them.
void LocationModel::reportStoreDamage(const QSettings& settings, int claimed, int loaded)
{
    const bool unreadable = storeReadFailed(settings);
    // The count is compared with what the file claimed, so a size of 5 with three entries present
    // and loaded is damage too: 3 is not 5. An empty list, with 0 claimed and 0 loaded, counts as
    // whole.
    mStoreReadWhole = !unreadable && !keepsStoredList() && !mSizeMissing && loaded == claimed;
    if (mStoreReadWhole) {
        // A store read whole that cannot be written is no damage: nothing to copy, only to tell.
        // Cleared otherwise: a parked list put back has mended an earlier read.
        mStoreProblem = storeWriteFailed(settings) ? notWritableText(settings) : QString();
        if (!mStoreProblem.isEmpty())
            tellStoreProblem(mStoreProblem);
        return;
    }
    // Before anything of it is dropped or replaced.
    if (mDamagedCopy.isEmpty())
        mDamagedCopy = keepDamagedCopy(settings.fileName());
    // Pinned once and then kept, so a later read in the same session does not swap the copy the
    // user was told about for another.
    if (mWholeCopy.isEmpty())
        mWholeCopy = pinWholeStore(settings.fileName(), countStoredLocations, loaded);
    const QString file = QDir::toNativeSeparators(settings.fileName());
    const QString copies = copiesText(file);
    QString text;
    if (unreadable || keepsStoredList())
        text = tr("The settings store '%1' could not be read whole. %2 %3").arg(file, copies, notSavedText(settings));
    else if (mSizeMissing)
        text = tr("The settings store '%1' was damaged: %2 of at least %3 Locations could be read (the number it "
                  "held was lost), the others are left out from now on. %4")
                   .arg(file, QString::number(loaded), QString::number(claimed), copies);
    else
        text = tr("The settings store '%1' was damaged: %2 of its %3 Locations could be read, the others are left "
                  "out from now on. %4")
                   .arg(file, QString::number(loaded), QString::number(claimed), copies);
    mStoreProblem = text;
    tellStoreProblem(text);
}

QString LocationModel::copiesText(const QString& file) const
{
    QString text = mDamagedCopy.isEmpty()
        ? tr("No copy of it could be kept.")
        : tr("A copy of it was kept as '%1'.").arg(QDir::toNativeSeparators(mDamagedCopy));
    text += QLatin1Char(' ');
    if (mWholeCopy.isEmpty())
        text += tr("There is no earlier whole copy of the store to go back to.");
    else
        text += tr("The store as it was before an earlier change, when it was last read whole, is kept as '%1': to go "
                   "back to it, quit and copy it over '%2'.")
                    .arg(QDir::toNativeSeparators(mWholeCopy), file);
    return text;
}

// The two texts follow the two ways writeSettings holds back: after a failed read it writes
// nothing at all, while for a list that must be kept it still writes the local Location.
QString LocationModel::notSavedText(const QSettings& settings) const
{
    if (storeReadFailed(settings))
        return tr("Nothing is written to it: settings and Locations added or changed in this session are not saved.");
    return tr("Its list of Locations is kept as it is: Locations added or changed in this session are not saved.");
}

QString LocationModel::notWritableText(const QSettings& settings) const
{
    return tr("Locations could not be saved: the settings store '%1' cannot be written (is the disk full or its "
              "folder read-only?). Locations added or changed in this session are not saved until it can be.")
        .arg(QDir::toNativeSeparators(settings.fileName()));
}

void LocationModel::tellStoreProblem(const QString& text)
{
    emit storeProblemFound(text);
    emit statusError(StatusMessage(text));
}

void LocationModel::logLocationKeys(const QSettings& settings) const
{
    const QString prefix = kLocations + QLatin1Char('/');
    const QStringList keys = settings.allKeys();
    // Token logins keep the token in "loginUser" and in a name made from a link.
    std::set<QString> tokenEntries;
    // A pass of its own, because an entry's "loginUser" key can come before its "tokenAuth" key;
    // all token entries must be known before the first value is logged.
    for (const QString& key : keys) {
        if (key.startsWith(prefix) && key.endsWith(QLatin1String("/tokenAuth")) && settings.value(key).toBool())
            tokenEntries.insert(key.section(QLatin1Char('/'), 1, 1));
    }
    int listed = 0;
    for (const QString& key : keys) {
        if (!key.startsWith(prefix))
            continue;
        if (++listed > kListedKeys) {
            LOG_WARNING("  ... and more keys, not listed");
            break;
        }
        const QVariant value = settings.value(key);
        const QString field = key.section(QLatin1Char('/'), -1);
        // The second part of the key is the entry number, so the user and the name are held back
        // for token logins and shown for the others.
        const bool tokenField = tokenEntries.count(key.section(QLatin1Char('/'), 1, 1))
            && (field == QLatin1String("loginUser") || field == QLatin1String("name"));
        const QByteArray typeName = value.isValid() ? QByteArray(value.typeName()) : QByteArray("null");
        // Passwords, tokens and host identities are recognised by the key's name. The log then
        // gives the type and whether the value is empty, which is enough to tell a missing value
        // from an unreadable one.
        if (tokenField || key.contains(QLatin1String("Password"), Qt::CaseInsensitive)
            || key.contains(QLatin1String("token"), Qt::CaseInsensitive)
            || key.contains(QLatin1String("Identity"), Qt::CaseInsensitive)) {
            LOG_WARNING("  %s = <withheld> (type=%s, valid=%d, empty=%d)", local8(key).constData(), typeName.constData(),
                        int(value.isValid()), int(value.toByteArray().isEmpty()));
        } else {
            LOG_WARNING("  %s = '%s' (type=%s, valid=%d)", local8(key).constData(),
                        local8(value.toString()).constData(), typeName.constData(), int(value.isValid()));
        }
    }
}

// Writes the Locations that are not transient, the first into the local group and the rest as the
// list. All checks that can refuse the write come before the first change to the settings. This
// relies on the local Location being first in the model and not transient.
bool LocationModel::writeSettings(QSettings& settings)
{
    QList<QVariantMap> maps;
    for (const Location& location : mLocations) {
        if (location.mTransient)
            continue;
        QVariantMap map;
        location.toVariantMap(map, false);
        maps.append(map);
    }
    // Guards the calls of maps.first() below, and keeps an empty model from wiping the store.
    if (maps.isEmpty()) {
        LOG_ERROR("%s", "LocationModel::writeSettings: the model serialized to nothing; not writing.");
        return false;
    }
    // Asked before the general status check, which would tell the user that the store could not be
    // read when it is the writing that fails.
    if (storeWriteFailed(settings)) {
        LOG_ERROR("Locations: NOT writing any settings: the store cannot be written (status=%d).",
                  int(settings.status()));
        tellStoreProblem(notWritableText(settings));
        return false;
    }
    if (settings.status() != QSettings::NoError) {
        LOG_ERROR("Locations: NOT writing any settings. The store reports status=%d, so what it holds is unknown and "
                  "must not be replaced.",
                  int(settings.status()));
        tellStoreProblem(tr("Locations were not saved: the settings store '%1' could not be read. %2")
                             .arg(QDir::toNativeSeparators(settings.fileName()), notSavedText(settings)));
        return false;
    }
    protectStoreFile(settings);

    if (keepsStoredList()) {
        LOG_ERROR("Locations: NOT writing the location list. The store holds %d keys that this build could not read, "
                  "and overwriting them would delete them. Locations added or changed in this session are not saved.",
                  mStoredKeys);
        // The group is removed first so that keys the new map no longer has do not linger. The
        // local Location can be written even now, because it lies outside the list that is being
        // kept.
        settings.remove(kLocal);
        writeSettingsGroup(maps.first(), settings, kLocal);
        emit statusError(StatusMessage(tr("Locations were not saved: the settings store '%1' could not be read "
                                          "whole. %2")
                                           .arg(QDir::toNativeSeparators(settings.fileName()), notSavedText(settings))));
    } else {
        // The list is replaced: the store as it was stays beside it, for a damage found later.
        if (mStoreReadWhole && settings.format() != memoryFormat())
            keepWholeStore(settings.fileName(), countStoredLocations);
        settings.remove(kLocal);
        writeSettingsGroup(maps.first(), settings, kLocal);
        // A store whose file is replaced atomically is never left half-written, so only a store
        // written in place needs the parked copy (and the extra flush that puts it there).
        if (!settings.isAtomicSyncRequired())
            backupLocations(settings);
        // Without this a shorter list would leave old entries behind: going from five Locations to
        // three, entries 4 and 5 would stay above a size of 3, and the next read would take them
        // for hidden entries and refuse to replace the list.
        settings.remove(kLocations);
        writeSettingsArray(maps, settings, kLocations, 1, -1);
        // With the local Location alone the list is empty. The size key is then written by hand,
        // so that the store says "no entries" outright.
        if (maps.size() == 1)
            settings.setValue(QStringLiteral("locations/size"), 0);
        // The store file is replaced atomically, so the new list and the removal of the parked
        // copy reach it in one flush.
        settings.remove(kBackup);
    }
    // QSettings holds changes back until a flush, so a full disk or a read-only folder shows in
    // the status only after this.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        LOG_ERROR("Locations: the settings store could not be written (status=%d).", int(settings.status()));
        tellStoreProblem(notWritableText(settings));
        return false;
    }
    return true;
}

// Copies the stored list, not the model, to the parked group: "locations/2/name" becomes
// "locationsBackup/2/name". If nothing is stored it returns early and leaves an older parked copy
// alone.
void LocationModel::backupLocations(QSettings& settings)
{
    std::map<QString, QVariant> parked;
    settings.beginGroup(kLocations);
    // Inside a group allKeys() gives keys relative to it, so they can be set again unchanged under
    // another group.
    for (const QString& key : settings.allKeys())
        parked[key] = settings.value(key);
    settings.endGroup();
    if (parked.empty())
        return;
    settings.remove(kBackup);
    settings.beginGroup(kBackup);
    for (const auto& [key, value] : parked)
        settings.setValue(key, value);
    settings.endGroup();
    // The parked copy has to be on disk before the caller removes the list; otherwise an
    // interrupted write could lose both.
    settings.sync();
}

// To be called after the platform store was read, since mLoadedEntries decides what happens. True
// means that the stored list was replaced by the parked one; the model is not updated here, so the
// store has to be read again to show it.
bool LocationModel::restoreLocationsBackup(QSettings& settings)
{
    const int backupKeys = countKeysUnder(settings, kBackup);
    if (backupKeys == 0)
        return false;
    // The list itself was readable, so the parked copy is a leftover and is dropped, lest it be
    // restored over a newer list some other time.
    if (mLoadedEntries > 0) {
        settings.remove(kBackup);
        settings.sync();
        return false;
    }
    // A parked copy without one loadable name would replace the stored list with something no
    // better, so both are left as they are.
    if (countNamedBackupEntries(settings) == 0) {
        LOG_ERROR("Locations: the parked copy in 'locationsBackup' holds %d keys but no readable location. Leaving "
                  "both it and the stored list untouched. Send the client log.",
                  backupKeys);
        return false;
    }
    LOG_ERROR("Locations: no location loaded, and a copy of %d keys from an unfinished write is parked in "
              "'locationsBackup'. Restoring it over the stored list.",
              backupKeys);
    // Held in memory first, as the group has to be closed before the keys can be set under the
    // other one.
    std::map<QString, QVariant> parked;
    settings.beginGroup(kBackup);
    for (const QString& key : settings.allKeys())
        parked[key] = settings.value(key);
    settings.endGroup();
    settings.remove(kLocations);
    settings.beginGroup(kLocations);
    for (const auto& [key, value] : parked)
        settings.setValue(key, value);
    settings.endGroup();
    // Flushed before the parked copy is removed: if the process ends between the two flushes, the
    // copy is still there for another try.
    settings.sync();
    settings.remove(kBackup);
    settings.sync();
    return true;
}
