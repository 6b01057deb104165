#pragma once

#include "apiclient/SendRate.h"
#include "apiclient/TransferIds.h"
#include "arch/NetAddress.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <boost/filesystem/path.hpp>

#include <QAbstractListModel>
#include <QList>
#include <QSettings>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// std::unordered_map needs a hash of the id.
struct LocationIdHash {
    size_t operator()(const Location::ID& id) const noexcept { return qHash(id); }
};

// The one list of Locations of the process; row 0 is always the Local Location. Everything else
// looks Locations up here by id and changes them through setData so the per-field signals fire.
// The store and export operations live in locationmodelstore.cpp.
class LocationModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Column {
        NameColumn = 0,
        AddressColumn = 1,
        ServerVersionColumn = 2,
        PortColumn = 3,
        LoginColumn = 4,
        CreateUserColumn = 5,
        CreateTimeColumn = 6,
        AutoBandwidthColumn = 7,
        IncomingBandwidthColumn = 8,
        OutgoingBandwidthColumn = 9,
        UpdateTimeColumn = 10,
        SymlinkColumn = 11,
        VerifyIdentityColumn = 12,
        HostIdentityColumn = 13,
        TransferFlagsColumn = 14,
        TransportColumn = 15,
        ColumnCount = 16,
    };
    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr int NavigationRole = Qt::UserRole + 2;

    explicit LocationModel(QObject* parent = nullptr);
    ~LocationModel() override;

    static LocationModel* sSingleton;
    static LocationModel* instance();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // A pointer into the model, valid until the next change of the list; used at once.
    // The Location of a row, in list order; null for a row that does not exist.
    const Location* locationAt(int row) const;
    Location* findById(const Location::ID& id);
    const Location* findById(const Location::ID& id) const;
    static bool copyById(const Location::ID& id, Location& location);
    QModelIndex indexById(const Location::ID& id, int column) const;
    QModelIndex findIndexByNameAddressUser(const QString& name, const QString& address, const QString& user) const;
    const Location* findMatching(const Location& location) const;
    std::set<QString> locationNames() const;
    bool nameInUse(const QString& name) const;

    void appendLocation(const Location& location);
    void replaceLocation(const Location& location);

    bool editLocation(const Location::ID& id);
    // Asks for this machine to be paired with the Location's server again.
    void requestPairing(const Location::ID& id);
    bool newLocation();
    bool duplicateLocation(const Location& location);
    bool addLocationFromLink(const Location& location, bool listed);

    void setServerVersion(const Location::ID& id, const QString& version, int build);

    // Temporary Locations from "/download" links: never rows, never stored.
    void addTemporaryLocation(const Location& location);

    // Store and export files.
    // The number of Locations read (the Local Location's group counts as one).
    int readSettings(QSettings* settings);
    bool writeSettings(QSettings& settings);
    void backupLocations(QSettings& settings);
    bool restoreLocationsBackup(QSettings& settings);
    bool importLocations();
    void exportLocations(const QList<Location::ID>& ids);
    // Writes the export files into folder; the number of files written.
    int exportLocationsTo(const QList<Location::ID>& ids, const QString& folder, bool includePasswords);

    void logLocationKeys(const QSettings& settings) const;
    static int countKeysUnder(const QSettings& settings, const QString& group);
    static int countNamedBackupEntries(const QSettings& settings);
    // The Locations a copy of the platform store holds (entries with a name the reader takes).
    static int countStoredLocations(const QString& file);
    bool keepsStoredList() const;
    // What the user must know about the platform store as read at start (damage, a copy kept,
    // changes that will not be saved); empty when it was read whole. The window shows it.
    QString storeProblem() const { return mStoreProblem; }

    // The application's platform settings store (0600 in a 0700 folder once written).
    static std::unique_ptr<QSettings> openStore();
    static void protectStoreFile(const QSettings& settings);

signals:
    void addressChanged(Location::ID id, QString newAddress);
    void apiControlPortChanged(Location::ID id, zx::NetAddress::port_number newPort);
    void autoBandwidthChanged(Location::ID id, bool enable);
    void incomingBandwidthChanged(Location::ID id, zx::velmorant::SendRate newRate);
    void outgoingBandwidthChanged(Location::ID id, zx::velmorant::SendRate newRate);
    void symlinkOptionsChanged(Location::ID id, zx::velmorant::CopyLinksFlags newOptions);
    void verifyHostIdentityChanged(Location::ID id, bool verify);
    void hostIdentityChanged(Location::ID id, QString identity);
    void transferFlagsChanged(Location::ID id, uint32_t flags);
    void transportChanged(Location::ID id, QString transport);
    void loginChanged(Location::ID id);
    void locationAdded(Location::ID id);
    void locationChanged(Location::ID id);
    void locationAboutToBeDeleted(Location::ID id);
    void pairingRequested(Location::ID id);
    void locationDeleted(Location::ID id);
    void locationSandboxMappingUpdated(Location::ID id, std::string serverUid);
    void syncFoldersReset(Location::ID id);
    void nameChanged(Location::ID id, QString newName);
    void navigationChanged(Location::ID id, boost::filesystem::path path);
    void selectPanelLocation(int pos, Location::ID id, int mode, bool newLocation);
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);
    // The platform store could not be read whole or not be written: text for the user, naming
    // the file and what is not saved. Also sent as statusError.
    void storeProblemFound(const QString& text);

private:
    QVariant displayData(const Location& location, int column) const;
    QVariant editData(const Location& location, int column) const;
    QVariant foregroundData(const Location& location, int column) const;
    QString serverVersionText(const Location& location) const;
    QString serverVersionToolTip(const Location& location) const;
    bool setEditData(Location& location, int column, const QVariant& value);
    void afterChange(const QModelIndex& index);
    int runEditor(const Location& location, const QString& currentName, Location* result, int editing);
    void writeStore();
    // Tells what an import read, and which of its files gave nothing and why.
    void reportImport(int imported, const QStringList& failures, int files);

    // Store reading steps.
    void readLocalGroup(QSettings& copy);
    // The numbers of the "locations" entries that have keys, ascending.
    std::vector<int> storedEntries(const QSettings& settings) const;
    enum class EntryRead { Loaded, NamedLocal, Unnamed };
    // Problems of the entry count in *warned; only the first few are logged.
    EntryRead readEntry(QSettings& copy, int index, int entries, bool platformStore, int* warned);
    void appendStoredLocation(const Location& location);
    // The stored password of the Location with the id, when its login is of the kind given.
    QByteArray passwordOf(const Location::ID& id, bool tokenLogin) const;
    void rewriteOldPasswordForms(QSettings* settings, bool platformStore, int loaded);
    void warnSkipped(EntryRead reason, int index, int entries, int* warned) const;
    void readSymlinkOptions(QSettings& settings, Location& location) const;
    void logStoreState(const QSettings& store, const QSettings& copy) const;
    void reportStoreRead(const QSettings& settings, int entriesRead, int size, int highest, int loaded, bool capped);
    void reportStoreDamage(const QSettings& settings, int claimed, int loaded);
    void tellStoreProblem(const QString& text);
    QString copiesText(const QString& file) const;
    QString notSavedText(const QSettings& settings) const;
    QString notWritableText(const QSettings& settings) const;

    std::vector<Location> mLocations;
    std::map<Location::ID, int> mRowById;
    int mStoredKeys = 0;
    int mStoredEntryKeys = 0;
    int mLoadedEntries = 0;
    bool mHiddenEntries = false;
    bool mSizeMissing = false;
    QString mStoreProblem;
    QString mDamagedCopy;
    QString mWholeCopy;
    // The platform store was last read whole: the only store worth keeping as a whole copy.
    bool mStoreReadWhole = false;
    // The last read met a password under the shared key.
    bool mSharedFormsRead = false;
    std::unordered_map<Location::ID, Location, LocationIdHash> mTemporaryLocations;
};
