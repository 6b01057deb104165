/*
 * Lists the download links and shared folders of the known Locations in two views, with a stack
 * showing one of them or its empty page. Each type keeps its own state: a stale flag, running
 * listings, pending deletions and remembered group expansion. Showing a stale type sends one
 * listing request per connection; queued answers fill the model, and the last one to finish ends
 * the round and fetches again if the type went stale meanwhile. Deletions and updates are separate
 * requests, held until their finished signal arrives.
 */
#include "ui/links/sharedlinkswidget.h"

#include "core/common/seam.h"
#include "core/common/statushub.h"
#include "core/links/connectionhash.h"
#include "core/links/deletelinksrequest.h"
#include "core/links/downloadlinksmodel.h"
#include "core/links/getlinksrequest.h"
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "core/links/linktimelimit.h"
#include "core/links/updatelinkrequest.h"
#include "core/links/uploadlinksmodel.h"
#include "core/locations/locationmodel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/emptylistpage.h"
#include "ui/common/pagehost.h"
#include "ui/common/userquestions.h"
#include "ui/links/downloadlinkitemdelegate.h"
#include "ui/links/downloadlinkstreeview.h"
#include "ui/links/updatelinkdialog.h"
#include "ui/links/uploadlinkitemdelegate.h"
#include "ui/links/uploadlinkstreeview.h"
#include "ui_sharedlinkswidget.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <algorithm>

namespace {


// Decides which Locations are asked for their links: those with a non-local id and a login by user
// name and password. A Location with token login, an empty user or an empty password is passed
// over without a warning.
bool isAsked(const Location& location)
{
    const LoginCredentials& login = location.mLogin;
    return !Location::isLocalId(location.mId) && !login.tokenAuth() && !login.user().empty()
        && !login.password().isEmpty();
}

} // namespace

SharedLinksWidget::SharedLinksWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SharedLinksWidget>())
{
    // The order matters: createLists puts the stack into the form's layout, and connectControls
    // connects the views that createLists makes.
    buildForm();
    createLists();
    connectControls();
    StatusHub::relay(this);
}

SharedLinksWidget::~SharedLinksWidget() = default;

void SharedLinksWidget::buildForm()
{
    ui->setupUi(this);
    AppTheme::applyStyleSheet(ui->headerFrame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    ui->refreshButton->setThemedIcon(tr("Refresh"), QStringLiteral(":/zx/svg/refresh"), 24);
    ui->refreshButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui->refreshButton->setToolTip(tr("Refresh links"));
    ui->filter->setPlaceholderText(tr("Location, or Link"));
}

void SharedLinksWidget::createLists()
{
    mDownloadView = new DownloadLinksTreeView(this);
    mDownloadView->setObjectName(QStringLiteral("downloadLinksView"));
    mUploadView = new UploadLinksTreeView(this);
    mUploadView->setObjectName(QStringLiteral("uploadLinksView"));
    mDownloadModel = new DownloadLinksModel(this);
    mUploadModel = new UploadLinksModel(this);
    mDownloadFilter = new LinksFilter(this);
    mUploadFilter = new LinksFilter(this);
    // A filter stands between each model and its view. An index taken from a view therefore needs
    // mapToSource before the model can use it, and a model index needs mapFromSource before the
    // view can.
    mDownloadFilter->setSourceModel(mDownloadModel);
    mUploadFilter->setSourceModel(mUploadModel);
    mDownloadView->setModel(mDownloadFilter);
    mUploadView->setModel(mUploadFilter);
    // setItemDelegate does not take ownership, so the view is made the delegate's parent to have
    // it freed.
    mDownloadView->setItemDelegate(new DownloadLinkItemDelegate(mDownloadView));
    mUploadView->setItemDelegate(new UploadLinkItemDelegate(mUploadView));
    for (LinkType type : {LinkType::DownloadLink, LinkType::SharedFolder}) {
        LinksTreeView* list = view(type);
        // Descending by creation puts the newest links first.
        list->sortByColumn(CreatedColumn, Qt::DescendingOrder);
        // Room for a Location name, a whole token and a date; the saved header state wins.
        list->header()->resizeSection(LocationColumn, 180);
        list->header()->resizeSection(ValidColumn, 40);
        list->header()->resizeSection(TokenColumn, 260);
        list->header()->resizeSection(CreatedColumn, 220);
        list->header()->resizeSection(ExpiryColumn, 150);
    }

    mStack = new QStackedWidget(this);
    mStack->setObjectName(QStringLiteral("linksStack"));
    // The order of these calls fixes the page numbers: 0 the download list, 1 its empty page, 2
    // the shared folders, 3 their empty page. The index constants have to agree with it, and
    // shownType counts every page from SharedFolderList on as shared folders.
    mStack->addWidget(mDownloadView);
    mStack->addWidget(makeEmptyListPage(tr("No download links found"), mStack));
    mStack->addWidget(mUploadView);
    mStack->addWidget(makeEmptyListPage(tr("No shared folders found"), mStack));
    mStack->setCurrentIndex(SharedFolderList);
    ui->verticalLayout->addWidget(mStack);
}

void SharedLinksWidget::connectControls()
{
    if (LocationModel* locations = LocationModel::sSingleton) {
        // Each change to the Locations only marks both types stale. Several changes in a row thus
        // cost one new listing, made when a type is next shown.
        connect(locations, &LocationModel::locationAdded, this, &SharedLinksWidget::invalidateLinks);
        connect(locations, &LocationModel::locationChanged, this, &SharedLinksWidget::invalidateLinks);
        connect(locations, &LocationModel::locationDeleted, this, &SharedLinksWidget::invalidateLinks);
    }
    for (LinkType type : {LinkType::DownloadLink, LinkType::SharedFolder}) {
        LinksTreeView* list = view(type);
        // The type is captured by value, so one set of slots serves both views.
        connect(list, &QTreeView::expanded, this, [this, type](const QModelIndex& i) { rememberGroup(type, i, true); });
        connect(list, &QTreeView::collapsed, this,
                [this, type](const QModelIndex& i) { rememberGroup(type, i, false); });
        connect(list, &LinksTreeView::requestDeleteSelected, this, [this, type] { deleteSelectedLinks(type); });
        connect(list, &LinksTreeView::requestUpdateSelectedLink, this, [this, type] { updateSelectedLink(type); });
        connect(list, &LinksTreeView::requestRefresh, this, [this, type] { refreshLinks(type); });
    }
    // Index 1 means shared folders; every other index, including the -1 of an empty combo, means
    // download links.
    connect(ui->typeComboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { showLinkType(index == 1 ? LinkType::SharedFolder : LinkType::DownloadLink); });
    connect(ui->filter, &QLineEdit::textChanged, this, &SharedLinksWidget::setFilterText);
    connect(ui->refreshButton, &QToolButton::clicked, this, [this] { refreshLinks(shownType()); });
}

LinksTreeView* SharedLinksWidget::view(LinkType type) const
{
    return type == LinkType::DownloadLink ? static_cast<LinksTreeView*>(mDownloadView) : mUploadView;
}

LinksFilter* SharedLinksWidget::filter(LinkType type) const
{
    return type == LinkType::DownloadLink ? mDownloadFilter : mUploadFilter;
}

LinksModel* SharedLinksWidget::model(LinkType type) const
{
    return type == LinkType::DownloadLink ? static_cast<LinksModel*>(mDownloadModel) : mUploadModel;
}

LinkType SharedLinksWidget::shownType() const
{
    // The stack's page is the only record of which type is shown. The empty page counts with its
    // list: NoSharedFolders still gives SharedFolder.
    return mStack->currentIndex() >= SharedFolderList ? LinkType::SharedFolder : LinkType::DownloadLink;
}

void SharedLinksWidget::restoreHeaderState()
{
    QSettings settings;
    const std::pair<QTreeView*, const char*> headers[] = {{mDownloadView, "linksView/dlHeader"},
                                                          {mUploadView, "linksView/ulHeader"}};
    for (const auto& [list, key] : headers) {
        // Before anything has been saved the value is empty, restoreState fails and the widths
        // from createLists remain. A saved state also carries resize modes, so the interactive
        // mode is set after it.
        list->header()->restoreState(settings.value(QLatin1String(key)).toByteArray());
        list->header()->setSectionResizeMode(QHeaderView::Interactive);
    }
}

void SharedLinksWidget::invalidateLinks()
{
    // Rows stay as they are; the flag takes effect when fetchIfStale next runs for the type.
    for (TypeState& s : mStates)
        s.stale = true;
}

void SharedLinksWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing is requested before the widget is first shown; this is where a type marked stale in
    // the meantime gets its listing.
    fetchIfStale(shownType());
}

void SharedLinksWidget::showLinkType(LinkType type)
{
    // A caller other than the combo may switch the list: the combo names the list shown.
    {
        // Without the blocker, the combo's change signal would call showLinkType a second time
        // from within this call.
        const QSignalBlocker quiet(ui->typeComboBox);
        ui->typeComboBox->setCurrentIndex(type == LinkType::SharedFolder ? 1 : 0);
    }
    // The page is switched before fetching, because a refresh with no Location to ask ends at
    // once, and listingEnded compares the type with shownType.
    showListPage(type);
    fetchIfStale(type);
}

void SharedLinksWidget::updateLinkTypePage(LinkType type)
{
    // Called after a row was removed: the last one leaving makes the empty page appear. For the
    // hidden type nothing is done, as its page is chosen when it is shown.
    if (type == shownType())
        showLinkType(type);
}

void SharedLinksWidget::showListPage(LinkType type)
{
    // The model's rows are counted, not the filter's. A filter text that matches nothing therefore
    // leaves the list page in place and does not claim that there are no links.
    const bool hasRows = model(type)->rowCount() > 0;
    if (type == LinkType::SharedFolder)
        mStack->setCurrentIndex(hasRows ? SharedFolderList : NoSharedFolders);
    else
        mStack->setCurrentIndex(hasRows ? DownloadList : NoDownloads);
}

// A stale type is fetched when nothing of it is being fetched; a listing that runs fetches it
// again when it ends, so the flag stays until then.
void SharedLinksWidget::fetchIfStale(LinkType type)
{
    TypeState& s = state(type);
    if (!s.stale || !s.listings.empty())
        return;
    // Cleared before the refresh, for two reasons. A change that arrives during the listing can
    // set it again and so cause another round. And with no Location to ask, refreshLinks comes
    // straight back here through listingEnded, which would recurse without end on a flag still
    // set.
    s.stale = false;
    refreshLinks(type);
}

void SharedLinksWidget::rememberGroup(LinkType type, const QModelIndex& index, bool expanded)
{
    if (index.parent().isValid())
        return;
    // Keyed by the group's displayed name, because a refresh rebuilds the rows and an index would
    // not outlive it.
    state(type).expanded[index.siblingAtColumn(LocationColumn).data(Qt::DisplayRole).toString()] = expanded;
}

void SharedLinksWidget::rememberExpansion(LinkType type)
{
    std::map<QString, bool>& expanded = state(type).expanded;
    // The map is rebuilt from the groups now in the view, so names that are no longer listed do
    // not pile up.
    expanded.clear();
    LinksFilter* proxy = filter(type);
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QModelIndex group = proxy->index(row, LocationColumn);
        expanded[group.data(Qt::DisplayRole).toString()] = view(type)->isExpanded(group);
    }
}

void SharedLinksWidget::refreshLinks(LinkType type)
{
    // A refresh asked for during a listing is dropped; otherwise the rows already received would
    // be cleared while their requests are not repeated.
    if (isListing(type))
        return;
    // Has to come before the rows are removed, since the view forgets which groups were open
    // together with the rows.
    rememberExpansion(type);
    model(type)->removeAllRows();
    // With no request started, no finished signal will come, so the end of the round is reported
    // here.
    if (!startListings(type))
        listingEnded(type);
}

bool SharedLinksWidget::startListings(LinkType type)
{
    LocationModel* locations = LocationModel::sSingleton;
    if (!locations)
        return false;
    auto& listings = state(type).listings;
    for (int row = 0; row < locations->rowCount(); ++row) {
        const Location* location = locations->locationAt(row);
        if (!location || !isAsked(*location))
            continue;
        // The hash is both the map's key and the id given to the request; the slots find the
        // record again by the id in the signal.
        const uint64_t hash = connectionHash(*location);
        // Locations with the same connection hash are asked once, under the name and id of the
        // first. Three Locations of which two share a hash give two requests.
        if (listings.count(hash))
            continue;
        auto record = std::make_shared<GetRequest>();
        record->name = location->mName;
        record->locationId = location->mId;
        record->request = makeGetLinksRequest(hash, type, location->mAddress.toStdString(), location->mApiControlPort,
                                              location->mLogin, location->hostIdentityForCheck(),
                                              location->certificateCheck());
        // Queued, so the slots run later from the event loop. onGetLinksFinished erases from
        // listings, which must not happen while the loop below is still starting the requests.
        connect(record->request.get(), &GetLinksRequest::finished, this, &SharedLinksWidget::onGetLinksFinished,
                Qt::QueuedConnection);
        connect(record->request.get(), &GetLinksRequest::linksAvailable, this, &SharedLinksWidget::onLinksAvailable,
                Qt::QueuedConnection);
        listings.emplace(hash, std::move(record));
    }
    // All made first, then started together: the servers answer in parallel.
    for (auto& [hash, record] : listings)
        record->request->startOnce();
    return !listings.empty();
}

void SharedLinksWidget::listingEnded(LinkType type)
{
    // For the hidden type nothing is done now: showLinkType picks its page and checks its stale
    // flag when it is next shown.
    if (type != shownType())
        return;
    showListPage(type);
    fetchIfStale(type);
}

void SharedLinksWidget::onLinksAvailable(IdType requestId, LinkType type, const QString& hostName, int apiVersion,
                                         const SharedLinksRef& links, const QString& error)
{
    const auto found = state(type).listings.find(requestId);
    // An answer whose listing has already been removed is dropped.
    if (found == state(type).listings.end())
        return;
    GetRequest& record = *found->second;
    if (!links || links->empty()) {
        // Otherwise a server that could not list its links would look like one without links.
        if (!error.isEmpty()) {
            // Tells onGetLinksFinished that this failure has been reported, so one failed listing
            // does not warn twice.
            record.failureReported = true;
            emit statusWarning(StatusMessage(QStringLiteral("'%1': %2").arg(record.name, error.simplified())));
        }
        return;
    }
    LinksModel* target = model(type);
    // Read before the group goes in. Only the first group of a round can replace the empty page
    // with the list; later ones find the list already showing.
    const bool wasEmpty = target->rowCount() == 0;
    QStandardItem* group = target->insertGroup({record.name, record.locationId, hostName, apiVersion}, *links);
    // A group is opened only when it was open before the refresh, so a name that is new to the map
    // stays closed.
    const auto remembered = state(type).expanded.find(record.name);
    if (group->rowCount() > 0 && remembered != state(type).expanded.end() && remembered->second)
        view(type)->expand(filter(type)->mapFromSource(group->index()));
    if (wasEmpty && type == shownType())
        showListPage(type);
}

void SharedLinksWidget::onGetLinksFinished(IdType requestId, LinkType type)
{
    auto& listings = state(type).listings;
    const auto found = listings.find(requestId);
    if (found == listings.end())
        return;
    const GetRequest& record = *found->second;
    // Covers a request that failed without linksAvailable having given a reason, such as one that
    // delivered no answer. An empty message is replaced by a general text.
    if (!record.failureReported && record.request->result() == AsyncAPIRequest::Failed) {
        const QString reason = QString::fromStdString(record.request->message()).simplified();
        emit statusWarning(StatusMessage(QStringLiteral("'%1': %2").arg(
            record.name, reason.isEmpty() ? tr("The links could not be listed.") : reason)));
    }
    // record refers into the map, so the warning has to be sent before this erase. The round ends
    // with the last listing, whichever server that is.
    listings.erase(found);
    if (listings.empty())
        listingEnded(type);
}

void SharedLinksWidget::setFilterText(const QString& text)
{
    // Both filters take the text, so it still applies after a switch to the other type.
    mDownloadFilter->setFilterText(text);
    mUploadFilter->setFilterText(text);
    // A group that the old text hid comes back collapsed, since the view drops the open state of
    // rows that vanish; it is set again from the remembered names.
    restoreExpandedState();
}

void SharedLinksWidget::restoreExpandedState()
{
    for (LinkType type : {LinkType::DownloadLink, LinkType::SharedFolder}) {
        const std::map<QString, bool>& expanded = state(type).expanded;
        LinksFilter* proxy = filter(type);
        for (int row = 0; row < proxy->rowCount(); ++row) {
            const QModelIndex group = proxy->index(row, LocationColumn);
            const auto found = expanded.find(group.data(Qt::DisplayRole).toString());
            // setExpanded makes the view emit its signal, and rememberGroup writes the same value
            // under the same key, so the map keeps its entries during the loop. A name without an
            // entry is left as it is.
            if (found != expanded.end())
                view(type)->setExpanded(group, found->second);
        }
    }
}

void SharedLinksWidget::deleteSelectedLinks(LinkType type)
{
    auto& deletions = state(type).deletions;
    // One batch per type at a time: a further request to delete is ignored until every request of
    // the running batch has finished.
    if (!deletions.empty())
        return;
    int count = 0;
    for (const QModelIndex& row : view(type)->selectedLinkRows()) {
        ++count;
        const QModelIndex source = filter(type)->mapToSource(row);
        const QModelIndex group = source.parent().siblingAtColumn(LocationColumn);
        const Location::ID id = group.data(LocationIdRole).value<Location::ID>();
        const std::string token = source.siblingAtColumn(TokenColumn).data(LinkValueRole).toString().toStdString();
        const Location* location = LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
        // A Location that has been removed meanwhile offers no address or login to delete with, so
        // its link is passed over.
        if (!location)
            continue;
        const uint64_t hash = connectionHash(*location);
        // The lookup inserts an empty record for a new connection, which the block below fills;
        // later links of that connection only add their token. Five links on two servers, three
        // and two, make two requests with three and two tokens.
        std::shared_ptr<DeleteRequest>& record = deletions[hash];
        if (!record) {
            record = std::make_shared<DeleteRequest>();
            record->request = makeDeleteLinksRequest(hash, type, location->mAddress.toStdString(),
                                                     location->mApiControlPort, location->mLogin,
                                                     location->hostIdentityForCheck(), location->certificateCheck(),
                                                     location->mId);
            DeleteLinksRequest* request = record->request.get();
            connect(request, &DeleteLinksRequest::finished, this, &SharedLinksWidget::onDeleteLinksFinished,
                    Qt::QueuedConnection);
            connect(request, &DeleteLinksRequest::linkRemoved, this, &SharedLinksWidget::onLinkRemoved,
                    Qt::QueuedConnection);
            connect(request, &DeleteLinksRequest::linkNotRemoved, this, &SharedLinksWidget::onLinkNotRemoved,
                    Qt::QueuedConnection);
        }
        // A persistent index follows its row while others are removed; a plain one would point at
        // the wrong link after the first removal. The token is the key because the answers name
        // the link by it.
        record->rows[token] = QPersistentModelIndex(source.siblingAtColumn(LocationColumn));
        record->request->mTokens.push_back(token);
    }
    if (deletions.empty())
        return;
    // The requests exist but have not started, so a refusal only has to drop them. While the
    // question is open the filled map also blocks a second batch through the check at the top.
    if (!askDeletion(count)) {
        deletions.clear();
        return;
    }
    for (auto& [hash, record] : deletions)
        record->request->startOnce();
}

bool SharedLinksWidget::askDeletion(int count)
{
    UserQuestions* questions = Seam<UserQuestions>::get();
    // Without anyone to ask, the answer is no and nothing is deleted.
    if (!questions)
        return false;
    MessageDialog question(tr("Delete Links"),
                           MessageDialog::confirmationText(count, tr("link"), tr("discarded"), QString()), this);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, tr("Delete"));
    question.setButtonText(QDialogButtonBox::No, tr("Cancel"));
    // Only the answer 1 lets the deletion go ahead; every other result leaves the links alone.
    return questions->ask(question) == 1;
}

QString SharedLinksWidget::locationName(const Location::ID& id, const QString& fallback) const
{
    const Location* location = LocationModel::sSingleton ? LocationModel::sSingleton->findById(id) : nullptr;
    // The current name wins; the fallback serves when the Location is gone by the time the answer
    // arrives.
    return location ? location->mName : fallback;
}

void SharedLinksWidget::onLinkRemoved(IdType requestId, LinkType type, const std::string& token,
                                      const Location::ID& locId)
{
    auto& deletions = state(type).deletions;
    const auto found = deletions.find(requestId);
    if (found != deletions.end()) {
        const auto row = found->second->rows.find(token);
        // A refresh may have cleared the rows since the request started, which makes the
        // persistent index invalid; there is then no row left to remove.
        if (row != found->second->rows.end() && row->second.isValid()) {
            model(type)->removeRow(row->second.row(), row->second.parent());
            updateLinkTypePage(type);
        }
    }
    // Done even when no row was found, since the link has been removed all the same and other
    // views of the Location may show it.
    if (PageHost* host = PageHost::of(this))
        host->refreshLocationViews(locId, false);
}

void SharedLinksWidget::onLinkNotRemoved(IdType requestId, LinkType type, const std::string& token,
                                         const QString& error)
{
    const auto found = state(type).deletions.find(requestId);
    if (found == state(type).deletions.end())
        return;
    const DeleteRequest& record = *found->second;
    const auto row = record.rows.find(token);
    // The group's name is read from the row's parent as a fallback for locationName, and is empty
    // when the row has gone too.
    const QString group = row != record.rows.end() && row->second.isValid() ? row->second.parent().data().toString()
                                                                              : QString();
    // The token is the link's secret: the warning names the Location, never the token.
    const QString reason = error.simplified().isEmpty() ? tr("Request failed.") : error.simplified();
    const QString name = locationName(record.request->mLocationId, group);
    emit statusWarning(StatusMessage(QStringLiteral("'%1': %2").arg(name, tr("Failed to delete link: ") + reason)));
}

void SharedLinksWidget::onDeleteLinksFinished(IdType requestId, LinkType type)
{
    // Releases the request with its rows; once the last one is erased, deleteSelectedLinks accepts
    // a new batch.
    state(type).deletions.erase(requestId);
}

void SharedLinksWidget::updateSelectedLink(LinkType type)
{
    const QModelIndexList rows = view(type)->selectionModel()->selectedRows(LocationColumn);
    // Only the first selected row counts, and a group is not something that can be updated.
    if (rows.isEmpty() || !rows.first().parent().isValid())
        return;
    const QModelIndex link = filter(type)->mapToSource(rows.first());
    auto value = [&link](int column) { return link.siblingAtColumn(column).data(LinkValueRole); };
    const int descriptionColumn = type == LinkType::DownloadLink ? int(DownloadLinksModel::DescriptionColumn)
                                                                 : int(UploadLinksModel::DescriptionColumn);
    // Everything needed from the row is copied before the dialog opens. Its event loop can deliver
    // answers that remove rows, after which link must not be used.
    const uint64_t oldExpiry = value(ExpiryColumn).toULongLong();
    const QString oldDescription = value(descriptionColumn).toString();
    const std::string token = value(TokenColumn).toString().toStdString();
    const uint64_t creation = value(CreatedColumn).toULongLong();
    const Location::ID id = link.parent().siblingAtColumn(LocationColumn).data(LocationIdRole).value<Location::ID>();

    QWidget* main = zx::Application::mainWindow();
    UpdateLinkDialog dialog(main ? main : window(), oldDescription, oldExpiry, creation);
    int answer;
    {
        // The inner scope ends the dimming as soon as the dialog closes, while the dialog object
        // lives on for its values to be read.
        ModalDimmer dimmer;
        answer = dialog.exec();
    }
    if (answer != QDialog::Accepted)
        return;
    Location location;
    // Looked up only after the dialog, because the Location may have been edited or removed while
    // it was open; when it is gone, nothing is sent.
    if (!LocationModel::copyById(id, location))
        return;
    const uint64_t newExpiry = dialog.expiry();
    const QString newDescription = dialog.description();
    // Accepting without a change sends no request.
    if (newExpiry == oldExpiry && newDescription == oldDescription)
        return;

    std::shared_ptr<UpdateLinkRequest> request(
        new UpdateLinkRequest(connectionHash(location), type, token, location.mAddress.toStdString(),
                              location.mApiControlPort, location.mLogin, location.hostIdentityForCheck(),
                              location.certificateCheck()),
        AsyncAPIRequest::Deleter());
    // Each flag says whether its value differs from the old one. With a new description and the
    // same expiry, only mChangeDescription is set.
    request->mChangeExpiry = newExpiry != oldExpiry;
    // The request takes a duration in seconds, worked out from the new expiry and the link's
    // creation time, and not the date itself.
    request->mTimeLimitSeconds = linkTimeLimitSeconds(newExpiry, creation);
    request->mChangeDescription = newDescription != oldDescription;
    request->mDescription = newDescription.toStdString();
    UpdateLinkRequest* raw = request.get();
    connect(raw, &UpdateLinkRequest::linkUpdated, this, &SharedLinksWidget::onLinkUpdated, Qt::QueuedConnection);
    // The pointer identifies the request, because two updates on the same connection share one
    // hash and can run at once.
    connect(raw, &UpdateLinkRequest::finished, this, [this, raw] { onUpdateFinished(raw); }, Qt::QueuedConnection);
    // mUpdates keeps the request alive after this method returns; raw stays valid across the move,
    // since only ownership passes on.
    mUpdates.push_back(std::move(request));
    raw->startOnce();
}

void SharedLinksWidget::onLinkUpdated(IdType, LinkType type, const std::string&, const QString& error)
{
    if (!error.isEmpty()) {
        emit statusWarning(StatusMessage(error.simplified()));
        return;
    }
    // The edited row is not changed in place; the whole type is listed again. If a listing is
    // running, the flag waits for its end, and for the hidden type it waits until that type is
    // shown.
    state(type).stale = true;
    if (type == shownType())
        fetchIfStale(type);
}

void SharedLinksWidget::onUpdateFinished(UpdateLinkRequest* request)
{
    // The pointer is only compared, not followed. As the call is queued, the request is not
    // destroyed in the middle of emitting its own signal.
    const auto found = std::find_if(mUpdates.begin(), mUpdates.end(),
                                    [request](const auto& running) { return running.get() == request; });
    if (found != mUpdates.end())
        mUpdates.erase(found);
}
