/*
 * Keeps the Locations in a vector with a map from id to row beside it, and presents them as a Qt
 * table read and written cell by cell. An edit runs from setData through setEditData, which
 * compares, stores and emits the field's own signal, to afterChange, which stamps the update time
 * and notifies the views. appendStoredLocation and removeRows change vector and map together,
 * because lookups by id use the map's row to index the vector. Temporary Locations sit in a map of
 * their own that findById consults last, so they can be found by id without being rows.
 */
#include "core/locations/locationmodel.h"

#include "arch/Logger.h"
#include "core/common/embeddedserverlaunch.h"
#include "core/common/localserver.h"
#include "core/common/statushub.h"
#include "core/values/texts/ratetext.h"

#include <QGuiApplication>
#include <QPalette>

LocationModel* LocationModel::sSingleton = nullptr;

namespace {

const QString kDash = QString(QChar(0x2014));
const QString kTick = QString(QChar(0x2713));

// Build 0 stands for a build without a number and shows as "dev"; 1234 gives "1234".
QString buildText(uint32_t build)
{
    return build == 0 ? QStringLiteral("dev") : QString::number(build);
}

QString rateText(zx::velmorant::SendRate rate)
{
    // A negative rate is not a bandwidth to format; zero and above go on to formatBandwidth.
    if (rate.value < 0)
        return QStringLiteral("auto");
    return formatBandwidth(rate, 1);
}

} // namespace

LocationModel::LocationModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // Only one model may exist at a time. The pointer is set before the store is read, so static
    // lookups such as copyById already work during the reading.
    ZX_VERIFY(!sSingleton);
    sSingleton = this;

    // The Local Location goes in before the store is read, because appended entries take the next
    // free row and row 0 has to be this one.
    const Location local = Location::makeLocal();
    mLocations.push_back(local);
    mRowById[local.mId] = 0;
    emit locationAdded(local.mId);

    std::unique_ptr<QSettings> store = openStore();
    // readSettings only borrows the pointer; the store is closed when the constructor ends. The
    // second read happens only if the backup restore reports true.
    readSettings(store.get());
    if (restoreLocationsBackup(*store))
        readSettings(store.get());

    StatusHub* hub = StatusHub::instance();
    connect(hub, &StatusHub::importSettingsRequested, this, &LocationModel::readSettings);
    StatusHub::relay(this);
}

LocationModel::~LocationModel()
{
    // Clears the pointer only if it is this object's own. From then on copyById returns false and
    // locationCount gives 0.
    if (sSingleton == this)
        sSingleton = nullptr;
}

LocationModel* LocationModel::instance()
{
    // For callers that cannot work without the model; copyById checks the pointer itself and copes
    // with its absence.
    ZX_ASSERT_TEXT(sSingleton, "LocationModel::instance before the model was created");
    return sSingleton;
}

int LocationModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: Qt asks for the children of a row by passing it as parent, and a row has none.
    return parent.isValid() ? 0 : int(mLocations.size());
}

int LocationModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant LocationModel::data(const QModelIndex& index, int role) const
{
    // Comparing the model rejects an index that belongs to another model, such as a proxy, whose
    // row numbers may mean different Locations.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.model() != this
        || index.row() >= int(mLocations.size()))
        return {};
    const Location& location = mLocations[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return displayData(location, column);
    case Qt::EditRole:
        return editData(location, column);
    case Qt::ToolTipRole:
        return column == ServerVersionColumn ? QVariant(serverVersionToolTip(location)) : QVariant();
    case Qt::TextAlignmentRole:
        return column == LoginColumn ? int(Qt::AlignHCenter) : int(Qt::AlignLeft);
    case Qt::ForegroundRole:
        return foregroundData(location, column);
    // Answered for every column, so a caller can get the id from whichever cell it holds.
    case IdRole:
        return QVariant::fromValue(location.mId);
    case NavigationRole:
        return pathToText(location.mNavigation);
    default:
        return {};
    }
}

QVariant LocationModel::displayData(const Location& location, int column) const
{
    switch (column) {
    case NameColumn:
        return location.mName;
    case AddressColumn:
        return location.mAddress;
    case ServerVersionColumn:
        return serverVersionText(location);
    case PortColumn:
        return int(location.mApiControlPort);
    case LoginColumn:
        // The Local Location shows a dash whatever mLogin holds. For the others a tick means a
        // complete login and an empty cell an incomplete one.
        if (location.mLocal)
            return tr("\u2014");
        return location.mLogin.isComplete() ? QVariant(tr("\u2713")) : QVariant();
    case CreateUserColumn:
        return location.mCreateUser;
    case CreateTimeColumn:
        return location.mCreateTime;
    case AutoBandwidthColumn:
        return location.mAutoBandwidth;
    case IncomingBandwidthColumn:
        return rateText(location.mIncomingBandwidth);
    case OutgoingBandwidthColumn:
        return rateText(location.mOutgoingBandwidth);
    case UpdateTimeColumn:
        return location.mUpdateTime;
    case SymlinkColumn:
        return symlinkOptionText(location.mSymlinkOptions);
    case VerifyIdentityColumn:
        return location.mVerifyHostIdentity;
    case HostIdentityColumn:
        return location.mHostIdentity;
    case TransferFlagsColumn:
        return uint(location.mTransferFlags);
    case TransportColumn:
        return location.mTransport.toUpper();
    default:
        return {};
    }
}

// The raw counterpart of displayData: a transport of "udp" stays "udp" here but displays as "UDP",
// and a rate stays a SendRate instead of text. ServerVersionColumn has no case, so it yields an
// invalid QVariant.
QVariant LocationModel::editData(const Location& location, int column) const
{
    switch (column) {
    case NameColumn:
        return location.mName;
    case AddressColumn:
        return location.mAddress;
    case PortColumn:
        return int(location.mApiControlPort);
    case LoginColumn:
        // Tells only whether the login is complete, not the credentials. setEditData expects a
        // LoginCredentials for this column, so the value read here cannot be written back.
        return location.mLocal ? QVariant() : QVariant(location.mLogin.isComplete());
    case CreateUserColumn:
        return location.mCreateUser;
    case CreateTimeColumn:
        return location.mCreateTime;
    case AutoBandwidthColumn:
        return location.mLocal ? location.mAutoBandwidth : false;
    case IncomingBandwidthColumn:
        return QVariant::fromValue(location.mIncomingBandwidth);
    case OutgoingBandwidthColumn:
        return QVariant::fromValue(location.mOutgoingBandwidth);
    case UpdateTimeColumn:
        return location.mUpdateTime;
    case SymlinkColumn:
        return uint(location.mSymlinkOptions);
    case VerifyIdentityColumn:
        return location.mVerifyHostIdentity;
    case HostIdentityColumn:
        return location.mHostIdentity;
    case TransferFlagsColumn:
        return uint(location.mTransferFlags);
    case TransportColumn:
        return location.mTransport;
    default:
        return {};
    }
}

QVariant LocationModel::foregroundData(const Location& location, int column) const
{
    // Four columns are grey for all rows. Address, port and login turn grey only for a local or
    // transient Location; elsewhere the invalid QVariant leaves the view its default colour.
    const bool alwaysGrey = column == ServerVersionColumn || column == CreateUserColumn
        || column == CreateTimeColumn || column == UpdateTimeColumn;
    const bool greyForLocal = column == AddressColumn || column == PortColumn || column == LoginColumn;
    if (alwaysGrey || (greyForLocal && (location.mLocal || location.mTransient)))
        return QGuiApplication::palette().mid();
    return {};
}

QString LocationModel::serverVersionText(const Location& location) const
{
    if (Location::isLocalId(location.mId)) {
        // The Local Location's version is asked of the running LocalServer each time, not taken
        // from mServerVersion. No server object and an empty version both give the dash.
        LocalServer* server = LocalServer::sSingleton;
        if (server && !server->version().empty())
            return QString::fromStdString(server->version());
        return tr("\u2014");
    }
    return location.mServerVersion.isEmpty() ? tr("\u2014") : location.mServerVersion;
}

QString LocationModel::serverVersionToolTip(const Location& location) const
{
    if (Location::isLocalId(location.mId)) {
        LocalServer* server = LocalServer::sSingleton;
        if (!server || server->version().empty())
            return tr("The embedded server has not reported its version yet.");
        // The build shown for the embedded server is the client's own revision text; a remote
        // server's build comes from mServerRevision below.
        return tr("Embedded server %1, build %2, API version %3")
            .arg(QString::fromStdString(server->version()), QString::fromStdString(clientRevisionText()))
            .arg(server->apiVersion());
    }
    if (location.mServerVersion.isEmpty())
        return tr("Not connected. This location's server version is read from the server itself when the client "
                  "connects to it.");
    return tr("Server %1, build %2, API version %3")
        .arg(location.mServerVersion, buildText(location.mServerRevision))
        .arg(location.mApiVersion);
}

QVariant LocationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Built on the first call and then kept, so the titles use the translation installed at that
    // moment.
    static const std::map<int, QString> titles = {
        {NameColumn, tr("Name")},
        {AddressColumn, tr("Host / IP")},
        {ServerVersionColumn, tr("Server Version")},
        {PortColumn, tr("API Control Port")},
        {LoginColumn, tr("Uses Login")},
        {CreateUserColumn, tr("Created By")},
        {CreateTimeColumn, tr("Create Time")},
        {UpdateTimeColumn, tr("Update Time")},
        {TransportColumn, tr("Transport")},
    };
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        const auto it = titles.find(section);
        // Columns without a title, such as the bandwidth ones, give an empty string rather than an
        // invalid value.
        return it == titles.end() ? QString() : it->second;
    }
    if (role == Qt::TextAlignmentRole)
        return section == LoginColumn ? int(Qt::AlignHCenter) : int(Qt::AlignLeft);
    return {};
}

// Returns true only when something was stored and afterChange has run. A false result leaves the
// update time alone and emits no locationChanged or dataChanged.
bool LocationModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= int(mLocations.size()))
        return false;
    Location& location = mLocations[size_t(index.row())];

    // The navigation path belongs to the whole row, so the index's column picks no field here; it
    // only decides which cell dataChanged names.
    if (role == NavigationRole) {
        const boost::filesystem::path path = pathFromText(value.toString());
        if (path == location.mNavigation)
            return false;
        location.mNavigation = path;
        emit navigationChanged(location.mId, path);
    } else if (role != Qt::EditRole || !setEditData(location, index.column(), value)) {
        return false;
    }
    afterChange(index);
    return true;
}

// Returning true makes setData call afterChange. Most cases return false for an unchanged value,
// which keeps signals and the update time quiet and stops handlers that write the same value back
// from looping. The field's signal fires after the new value is stored but before the update time
// is stamped.
bool LocationModel::setEditData(Location& location, int column, const QVariant& value)
{
    const Location::ID id = location.mId;
    switch (column) {
    case NameColumn: {
        const QString name = value.toString();
        // The Location's own name is compared first, so nameInUse can only find the name on
        // another row. A duplicate is refused without a signal.
        if (name == location.mName || nameInUse(name))
            return false;
        location.mName = name;
        emit nameChanged(id, name);
        return true;
    }
    case AddressColumn: {
        const QString address = value.toString();
        if (address == location.mAddress)
            return false;
        location.mAddress = address;
        emit addressChanged(id, address);
        return true;
    }
    case PortColumn: {
        const auto port = uint16_t(value.toUInt());
        if (port == location.mApiControlPort)
            return false;
        location.mApiControlPort = port;
        emit apiControlPortChanged(id, port);
        return true;
    }
    case LoginColumn: {
        const LoginCredentials login = value.value<LoginCredentials>();
        // Two incomplete logins count as equal even if their contents differ, so a half-filled
        // login never replaces another. An incomplete one does replace a complete one, which is
        // how a login is removed.
        if (login == location.mLogin || (!login.isComplete() && !location.mLogin.isComplete()))
            return false;
        location.mLogin = login;
        emit loginChanged(id);
        return true;
    }
    case CreateUserColumn:
        // The creation fields have no signal of their own and are not compared, so writing the
        // same value again still stamps the update time.
        location.mCreateUser = value.toString();
        return true;
    case CreateTimeColumn:
        location.mCreateTime = value.toDateTime();
        return true;
    case AutoBandwidthColumn: {
        const bool enable = value.toBool();
        if (enable == location.mAutoBandwidth)
            return false;
        // Bandwidth goes through the Location's setters rather than plain assignment, because for
        // the Local Location they also reach the embedded server.
        location.setAutoBandwidth(enable);
        emit autoBandwidthChanged(id, enable);
        return true;
    }
    case IncomingBandwidthColumn: {
        const auto rate = value.value<zx::velmorant::SendRate>();
        if (rate == location.mIncomingBandwidth)
            return false;
        location.setIncomingBandwidth(rate);
        emit incomingBandwidthChanged(id, rate);
        return true;
    }
    case OutgoingBandwidthColumn: {
        const auto rate = value.value<zx::velmorant::SendRate>();
        if (rate == location.mOutgoingBandwidth)
            return false;
        location.setOutgoingBandwidth(rate);
        emit outgoingBandwidthChanged(id, rate);
        return true;
    }
    case UpdateTimeColumn:
        location.mUpdateTime = value.toDateTime();
        // The time is stored although the result is false: true would run afterChange, whose touch
        // would overwrite it with the current time.
        return false;
    case SymlinkColumn: {
        const auto options = zx::velmorant::CopyLinksFlags(value.toUInt());
        if (options == location.mSymlinkOptions)
            return false;
        location.mSymlinkOptions = options;
        // Choosing a different option also marks it as this Location's own choice.
        location.mUseCustomSymlinkOptions = true;
        emit symlinkOptionsChanged(id, options);
        return true;
    }
    case VerifyIdentityColumn: {
        const bool verify = value.toBool();
        if (verify == location.mVerifyHostIdentity)
            return false;
        location.mVerifyHostIdentity = verify;
        emit verifyHostIdentityChanged(id, verify);
        return true;
    }
    case HostIdentityColumn: {
        const QString identity = value.toString();
        if (identity == location.mHostIdentity)
            return false;
        location.mHostIdentity = identity;
        emit hostIdentityChanged(id, identity);
        return true;
    }
    case TransferFlagsColumn: {
        const uint32_t flags = value.toUInt();
        if (flags == location.mTransferFlags)
            return false;
        location.mTransferFlags = flags;
        emit transferFlagsChanged(id, flags);
        return true;
    }
    case TransportColumn: {
        if (value.toString() == location.mTransport)
            return false;
        // setTransport turns anything but "tcp" into "udp", so the result is compared again. With
        // "udp" stored, "TCP" passes the first test, becomes "udp" and counts as no change.
        const QString before = location.mTransport;
        location.setTransport(value.toString());
        if (location.mTransport == before)
            return false;
        emit transportChanged(id, location.mTransport);
        return true;
    }
    default:
        return false;
    }
}

// Common end of a successful edit. touch also alters the update time, so that cell needs its own
// dataChanged or views would keep showing the old time.
void LocationModel::afterChange(const QModelIndex& index)
{
    Location& location = mLocations[size_t(index.row())];
    location.touch();
    emit locationChanged(location.mId);
    emit dataChanged(index, index);
    const QModelIndex updated = this->index(index.row(), UpdateTimeColumn);
    emit dataChanged(updated, updated);
}

bool LocationModel::insertRows(int, int, const QModelIndex&)
{
    // Refused, since a blank row would have no Location behind it; appendLocation adds rows.
    return false;
}

bool LocationModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > int(mLocations.size()))
        return false;

    // Ids are collected first, because row numbers shift with each removal and a handler of
    // locationAboutToBeDeleted may change the list. All those signals go out while the rows still
    // exist, so handlers can look the Locations up.
    std::vector<Location::ID> ids;
    for (int r = row; r < row + count; ++r)
        ids.push_back(mLocations[size_t(r)].mId);
    for (const Location::ID& id : ids)
        emit locationAboutToBeDeleted(id);

    std::vector<Location::ID> removed;
    for (const Location::ID& id : ids) {
        const auto found = mRowById.find(id);
        // Already gone, for instance removed by a handler of the signal above.
        if (found == mRowById.end())
            continue;
        const int at = found->second;
        if (at < 0 || at >= int(mLocations.size())) {
            qWarning() << "LocationModel::removeRows: id" << id << "maps to row" << at << "but there are"
                       << mLocations.size() << "locations; skipping it rather than erasing out of range";
            mRowById.erase(found);
            continue;
        }
        beginRemoveRows(QModelIndex(), at, at);
        mRowById.erase(found);
        mLocations.erase(mLocations.begin() + at);
        // Keeps the map in step with the vector, before endRemoveRows lets listeners look things
        // up. Removing rows 1 and 2 of five: the first pass erases row 1 and moves rows 2, 3, 4 to
        // 1, 2, 3, so the second id is now found at row 1.
        for (auto& entry : mRowById) {
            if (entry.second > at)
                --entry.second;
        }
        endRemoveRows();
        removed.push_back(id);
    }
    // Sent after the last removal and only for ids really taken out; by now the Location can no
    // longer be read from the list.
    for (const Location::ID& id : removed)
        emit locationDeleted(id);
    return true;
}

const Location* LocationModel::locationAt(int row) const
{
    return row >= 0 && row < int(mLocations.size()) ? &mLocations[size_t(row)] : nullptr;
}

Location* LocationModel::findById(const Location::ID& id)
{
    // Shares the const search. Casting const away is allowed because this overload is called on a
    // non-const model.
    return const_cast<Location*>(std::as_const(*this).findById(id));
}

const Location* LocationModel::findById(const Location::ID& id) const
{
    // Listed Locations win over temporary ones with the same id. A pointer to a row dies when the
    // vector grows or shrinks, so take a copy with copyById to keep the data longer.
    const auto row = mRowById.find(id);
    if (row != mRowById.end())
        return &mLocations[size_t(row->second)];
    const auto temporary = mTemporaryLocations.find(id);
    return temporary == mTemporaryLocations.end() ? nullptr : &temporary->second;
}

bool LocationModel::copyById(const Location::ID& id, Location& location)
{
    // Leaves the caller's location untouched on failure, whether the model or the id is absent.
    const Location* found = sSingleton ? sSingleton->findById(id) : nullptr;
    if (!found)
        return false;
    location = *found;
    return true;
}

QModelIndex LocationModel::indexById(const Location::ID& id, int column) const
{
    // Temporary Locations have no row, so their ids give an invalid index here although findById
    // finds them.
    const auto row = mRowById.find(id);
    return row == mRowById.end() ? QModelIndex() : index(row->second, column);
}

QModelIndex LocationModel::findIndexByNameAddressUser(const QString& name, const QString& address,
                                                      const QString& user) const
{
    // The login's user is held as a std::string, so the text is converted to UTF-8 once, before
    // the loop.
    const std::string userBytes = user.toStdString();
    for (size_t r = 0; r < mLocations.size(); ++r) {
        const Location& location = mLocations[r];
        if (location.mName == name && location.mAddress == address && location.mLogin.mUser == userBytes)
            return index(int(r), NameColumn);
    }
    return {};
}

const Location* LocationModel::findMatching(const Location& location) const
{
    for (const Location& row : mLocations) {
        // An empty user in the argument matches any row's user, while a given one must be equal.
        // The first match in list order wins.
        if (row.mLocal == location.mLocal && row.mAddress == location.mAddress
            && row.mApiControlPort == location.mApiControlPort
            && (location.mLogin.mUser.empty() || location.mLogin.mUser == row.mLogin.mUser))
            return &row;
    }
    return nullptr;
}

std::set<QString> LocationModel::locationNames() const
{
    std::set<QString> names;
    for (const Location& location : mLocations)
        names.insert(location.mName);
    return names;
}

bool LocationModel::nameInUse(const QString& name) const
{
    // Compares exactly, so "Office" and "office" are different names. The Local Location's name
    // counts as used; temporary ones do not.
    for (const Location& location : mLocations) {
        if (location.mName == name)
            return true;
    }
    return false;
}

void LocationModel::appendLocation(const Location& location)
{
    // Stamps a copy, since the caller's Location is const, so a newly added entry always gets the
    // current update time.
    Location added = location;
    added.touch();
    appendStoredLocation(added);
}

// A Location read from a store keeps its times; only an entry that never had one gets them now.
void LocationModel::appendStoredLocation(const Location& location)
{
    const int row = int(mLocations.size());
    // Qt requires this announcement before the vector changes. The new row is the old size: with
    // three Locations it is row 3.
    beginInsertRows(QModelIndex(), row, row);
    mLocations.push_back(location);
    mRowById[location.mId] = row;
    if (mLocations.back().mUpdateTime.isNull())
        mLocations.back().touch();
    endInsertRows();
    emit locationAdded(location.mId);
}

// Edits the row with the same id field by field through setData, so signals fire only for what
// differs. A name used by another row is refused while the remaining fields are still applied.
// Creation data and server version are not taken over, and an id without a row does nothing.
void LocationModel::replaceLocation(const Location& location)
{
    const QModelIndex first = indexById(location.mId, NameColumn);
    if (!first.isValid())
        return;
    const int row = first.row();
    const auto set = [&](int column, const QVariant& value) { setData(index(row, column), value, Qt::EditRole); };
    set(NameColumn, location.mName);
    set(AddressColumn, location.mAddress);
    set(PortColumn, int(location.mApiControlPort));
    set(AutoBandwidthColumn, location.mAutoBandwidth);
    set(IncomingBandwidthColumn, QVariant::fromValue(location.mIncomingBandwidth));
    set(OutgoingBandwidthColumn, QVariant::fromValue(location.mOutgoingBandwidth));
    set(LoginColumn, QVariant::fromValue(location.mLogin));
    set(SymlinkColumn, uint(location.mSymlinkOptions));
    set(VerifyIdentityColumn, location.mVerifyHostIdentity);
    set(HostIdentityColumn, location.mHostIdentity);
    set(TransferFlagsColumn, uint(location.mTransferFlags));

    Location& stored = mLocations[size_t(row)];
    // This option has no column, so setData cannot carry it; the stamping and notifying that
    // afterChange does are repeated here by hand.
    if (stored.mTransferFilesIndividually != location.mTransferFilesIndividually) {
        stored.mTransferFilesIndividually = location.mTransferFilesIndividually;
        stored.touch();
        emit locationChanged(stored.mId);
        const QModelIndex updated = index(row, UpdateTimeColumn);
        emit dataChanged(updated, updated);
    }
    set(TransportColumn, location.mTransport);
    // The path travels as text because setData converts it back with pathFromText before
    // comparing.
    setData(index(row, NameColumn), pathToText(location.mNavigation), NavigationRole);
}

void LocationModel::setServerVersion(const Location::ID& id, const QString& version, int build)
{
    const QModelIndex cell = indexById(id, ServerVersionColumn);
    if (!cell.isValid())
        return;
    Location& location = mLocations[size_t(cell.row())];
    // Reported by the server rather than edited by the user, so a change refreshes just this cell,
    // without touch or locationChanged. Equal values are dropped to spare the views a repaint.
    if (location.mServerVersion == version && location.mServerRevision == uint32_t(build))
        return;
    location.mServerVersion = version;
    location.mServerRevision = uint32_t(build);
    emit dataChanged(cell, cell);
}

void LocationModel::addTemporaryLocation(const Location& location)
{
    // emplace keeps the entry already there, so adding the same id again does not update it.
    mTemporaryLocations.emplace(location.mId, location);
}
