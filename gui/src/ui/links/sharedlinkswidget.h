/*
 * Keeps two link lists, one per LinkType, and the bookkeeping for the requests that fill them,
 * delete from them and update their links. Both lists go through the same methods: the LinkType
 * argument picks a TypeState, and with it the stale flag, the running requests and the remembered
 * group expansion. Requests are held here by shared pointer, and the private handlers take their
 * results back. Status texts leave through the signals.
 */
#pragma once

#include "core/links/linktype.h"
#include "core/links/sharedlinkinfo.h"
#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class SharedLinksWidget;
}
class DeleteLinksRequest;
class DownloadLinksModel;
class DownloadLinksTreeView;
class GetLinksRequest;
class LinksFilter;
class LinksModel;
class LinksTreeView;
class QStackedWidget;
class UpdateLinkRequest;
class UploadLinksModel;
class UploadLinksTreeView;

// The links page: the download links and shared folders of every Location, one list at a time,
// fetched once per server connection and merged into one group per connection. The servers are
// asked in parallel, each on its own thread; nothing here waits for one.
class SharedLinksWidget : public QWidget {
    Q_OBJECT
public:
    // Pages of the stack.
    enum Page { DownloadList = 0, NoDownloads = 1, SharedFolderList = 2, NoSharedFolders = 3 };

    // One server connection's part of a refresh. Several Locations may share that connection, so
    // the name is that of a representative.
    struct GetRequest {
        QString name; // of the first Location with this connection
        Location::ID locationId;
        std::shared_ptr<GetLinksRequest> request;
        bool failureReported = false;
    };

    struct DeleteRequest {
        // Persistent indexes follow their rows when others are inserted or removed before the
        // answers arrive, which a plain QModelIndex would not survive. One whose own row goes away
        // turns invalid, so check isValid() before use.
        std::map<std::string, QPersistentModelIndex> rows; // token -> column 0 of its source row
        std::shared_ptr<DeleteLinksRequest> request;
    };

    explicit SharedLinksWidget(QWidget* parent = nullptr);
    // Must be defined where Ui::SharedLinksWidget is complete: the unique_ptr member cannot delete
    // a forward-declared type.
    ~SharedLinksWidget() override;

    void restoreHeaderState();
    void invalidateLinks();
    void refreshLinks(LinkType type);
    void deleteSelectedLinks(LinkType type);
    void updateSelectedLink(LinkType type);
    void showLinkType(LinkType type);
    void updateLinkTypePage(LinkType type);
    void setFilterText(const QString& text);
    void restoreExpandedState();

    DownloadLinksTreeView* downloadView() const { return mDownloadView; }
    UploadLinksTreeView* uploadView() const { return mUploadView; }
    LinksTreeView* view(LinkType type) const;
    LinksFilter* filter(LinkType type) const;
    LinksModel* model(LinkType type) const;
    QStackedWidget* stack() const { return mStack; }
    LinkType shownType() const;
    bool isStale(LinkType type) const { return state(type).stale; }
    bool isListing(LinkType type) const { return !state(type).listings.empty(); }
    bool isDeleting(LinkType type) const { return !state(type).deletions.empty(); }
    // Covers both link types at once, since updates share one list, unlike listings and deletions.
    bool isUpdating() const { return !mUpdates.empty(); }

    std::unique_ptr<Ui::SharedLinksWidget> ui;

signals:
    void statusMessage(StatusMessage msg);
    void statusWarning(StatusMessage msg);
    void statusError(StatusMessage msg);
    void statusNotification(StatusMessage msg);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TypeState {
        // Starts true, so a list that was never fetched counts as out of date.
        bool stale = true;
        // Several requests of one type can be under way together, one per key. isListing() stays
        // true until the last entry is erased.
        std::map<uint64_t, std::shared_ptr<GetRequest>> listings;
        std::map<uint64_t, std::shared_ptr<DeleteRequest>> deletions;
        // Keyed by text and not by index, so the state can outlive a rebuild of the model's rows.
        // Groups with equal text share one entry.
        std::map<QString, bool> expanded; // group text -> expanded
    };

    void buildForm();
    void createLists();
    void connectControls();
    // The enum value is the array index, so it has to be 0 or 1; a third type needs a larger
    // mStates.
    TypeState& state(LinkType type) { return mStates[size_t(type)]; }
    const TypeState& state(LinkType type) const { return mStates[size_t(type)]; }

    void rememberExpansion(LinkType type);
    void rememberGroup(LinkType type, const QModelIndex& index, bool expanded);
    bool startListings(LinkType type);
    void showListPage(LinkType type);
    void fetchIfStale(LinkType type);
    void listingEnded(LinkType type);
    bool askDeletion(int count);
    QString locationName(const Location::ID& id, const QString& fallback) const;

    void onLinksAvailable(IdType requestId, LinkType type, const QString& hostName, int apiVersion,
                          const SharedLinksRef& links, const QString& error);
    void onGetLinksFinished(IdType requestId, LinkType type);
    void onLinkRemoved(IdType requestId, LinkType type, const std::string& token, const Location::ID& locId);
    void onLinkNotRemoved(IdType requestId, LinkType type, const std::string& token, const QString& error);
    void onDeleteLinksFinished(IdType requestId, LinkType type);
    void onLinkUpdated(IdType requestId, LinkType type, const std::string& token, const QString& error);
    void onUpdateFinished(UpdateLinkRequest* request);

    DownloadLinksTreeView* mDownloadView = nullptr;
    UploadLinksTreeView* mUploadView = nullptr;
    LinksFilter* mDownloadFilter = nullptr;
    LinksFilter* mUploadFilter = nullptr;
    DownloadLinksModel* mDownloadModel = nullptr;
    UploadLinksModel* mUploadModel = nullptr;
    QStackedWidget* mStack = nullptr;
    std::array<TypeState, 2> mStates;
    // Updates run on while the page goes on; each is released when it has finished.
    std::vector<std::shared_ptr<UpdateLinkRequest>> mUpdates;
};
