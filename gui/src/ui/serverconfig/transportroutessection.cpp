/*
 * Keeps the route table in step with the server and decides what a commit has to send. Reading the
 * routes fills the model and stores a signature; collecting them later compares a new signature
 * with that one. New rows come from a menu of Locations, the default route or free entry, and end
 * up in addOrSelectRoute, which edits an existing row for a prefix it already finds. Locations
 * named by host first pass through a HostLookup, and a non-null mLookup marks that wait.
 */
#include "ui/serverconfig/transportroutessection.h"

#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/locations/locationmodel.h"
#include "core/serverconfig/hostlookup.h"
#include "core/serverconfig/transportroutes.h"
#include "core/serverconfig/transportroutesmodel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "ui/serverconfig/transportroutedelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

TransportRoutesSection::TransportRoutesSection(QWidget* section, QTreeView* view, QToolButton* addButton,
                                               QToolButton* removeButton, QWidget* dialog)
    : QObject(dialog)
    , mSection(section)
    , mView(view)
    , mAddButton(addButton)
    , mRemoveButton(removeButton)
    , mDialog(dialog)
    , mRoutesModel(new TransportRoutesModel(dialog))
    , mAddMenu(new QMenu(addButton))
{
    // The view gets its selection model from setModel, so the connections to selectionModel()
    // further down must come after this.
    mView->setModel(mRoutesModel);
    mView->setItemDelegateForColumn(TransportRoutesModel::TransportColumn, new TransportRouteDelegate(dialog));
    mView->header()->setStretchLastSection(true);
    mView->setColumnWidth(TransportRoutesModel::PrefixColumn, 200);
    mView->setColumnWidth(TransportRoutesModel::TransportColumn, 110);
    mAddButton->setMenu(mAddMenu);
    mAddButton->setPopupMode(QToolButton::InstantPopup);
    mRemoveButton->setEnabled(false);
    // Refilling at each opening makes the menu show the Locations as they are at that moment.
    connect(mAddMenu, &QMenu::aboutToShow, this, &TransportRoutesSection::fillAddRouteMenu);
    connect(mRemoveButton, &QToolButton::clicked, this, &TransportRoutesSection::removeSelectedRoute);
    connect(mView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransportRoutesSection::updateRemoveRouteButton);
    connect(mView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TransportRoutesSection::updateRemoveRouteButton);
    // The section stays hidden until routes have been read, so a server without them never shows
    // an empty table.
    mSection->hide();
}

TransportRoutesSection::~TransportRoutesSection()
{
    // The override cursor belongs to the whole application, so a look-up still pending has to take
    // its own off here. Disconnecting first keeps a late result from reaching this half-destroyed
    // object.
    if (mLookup) {
        mLookup->disconnect(this);
        QApplication::restoreOverrideCursor();
    }
}

void TransportRoutesSection::setRoutesAvailable(bool available)
{
    mRoutesAvailable = available;
    mSection->setVisible(available);
}

void TransportRoutesSection::onTransportRoutesObtained(bool success, const QString& message,
                                                       std::shared_ptr<qv::JsonNode> routesNode)
{
    if (!success) {
        LOG_INFO("Could not read the transport routes for this server (%s); the Transport Routes section will not "
                 "be shown.",
                 message.toUtf8().constData());
        setRoutesAvailable(false);
        return;
    }
    // A successful reply without a node also counts as no routes: the section is hidden and
    // collectTransportRoutes leaves the commit alone.
    if (!routesNode) {
        setRoutesAvailable(false);
        return;
    }
    // This signature is the baseline for collectTransportRoutes, so it must be taken again
    // whenever routes are read.
    mRoutesSignature = mRoutesModel->readRoutes(*routesNode);
    setRoutesAvailable(true);
}

void TransportRoutesSection::collectTransportRoutes(ServerConfigRequest::ServerStateChanges& changes) const
{
    if (!mRoutesAvailable)
        return;
    std::vector<zx::velmorant::TransportRoute> routes;
    // collectRoutes fills the list and returns its signature in one pass. When that equals the
    // baseline, changes is left untouched and routesChanged keeps the caller's value.
    if (mRoutesModel->collectRoutes(routes) == mRoutesSignature)
        return;
    changes.routes = std::move(routes);
    changes.routesChanged = true;
}

void TransportRoutesSection::fillAddRouteMenu()
{
    // Clearing also deletes the menu's own actions with their connections; without it every
    // opening would add the entries again.
    mAddMenu->clear();
    bool added = false;
    if (const LocationModel* locations = LocationModel::sSingleton) {
        for (int row = 0; row < locations->rowCount(); ++row) {
            const Location* location = locations->locationAt(row);
            // Local Locations are left out, as are those below whose address is blank after
            // trimming.
            if (!location || Location::isLocalId(location->mId))
                continue;
            const QString address = location->address().trimmed();
            if (address.isEmpty())
                continue;
            const QString name = location->name();
            QAction* action = mAddMenu->addAction(QStringLiteral("%1  \u2014  %2").arg(name, address));
            action->setData(address);
            // Name and address are captured by value, so the action does not depend on the
            // Location still existing when it is triggered.
            connect(action, &QAction::triggered, this, [this, name, address] { addLocationRoute(name, address); });
            added = true;
        }
    }
    if (!added)
        mAddMenu->addAction(tr("No locations to choose from"))->setEnabled(false);
    mAddMenu->addSeparator();
    // The prefix is already known here, so editing starts at the transport; the free entry below
    // starts at the empty prefix instead.
    connect(mAddMenu->addAction(tr("All Other Peers (0.0.0.0/0)")), &QAction::triggered, this,
            [this] { addOrSelectRoute(QStringLiteral("0.0.0.0/0"), QString(), TransportRoutesModel::TransportColumn); });
    connect(mAddMenu->addAction(tr("Other Address or Subnet...")), &QAction::triggered, this,
            [this] { addOrSelectRoute(QString(), QString(), TransportRoutesModel::PrefixColumn); });
}

void TransportRoutesSection::addLocationRoute(const QString& name, const QString& address)
{
    // An IPv4 literal can key a route directly, so only host names take the slower path below.
    if (isIPv4Literal(address)) {
        addOrSelectRoute(address, name, TransportRoutesModel::TransportColumn);
        return;
    }
    if (mLookup)
        return;
    // The name service may take seconds: the window stays live, with the wait cursor and without
    // a second look-up.
    mLookup = std::make_unique<HostLookup>(name, address);
    // Queued delivery calls the slot from the event loop and not from inside the signal, so
    // onHostResolved can destroy the HostLookup that sent it.
    connect(mLookup.get(), &HostLookup::resolved, this, &TransportRoutesSection::onHostResolved, Qt::QueuedConnection);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mAddButton->setEnabled(false);
    mLookup->start();
}

void TransportRoutesSection::onHostResolved(bool ok, const QString& address, const QString& error)
{
    // Moving the look-up out makes lookingUp() false and allows the next one, while the local
    // pointer keeps name() and host() usable until the method returns. Cursor and button are
    // restored before a failure notice can open.
    const std::unique_ptr<HostLookup> lookup = std::move(mLookup);
    QApplication::restoreOverrideCursor();
    mAddButton->setEnabled(true);
    // Success alone is not enough: a result that is not an IPv4 literal takes the failure path
    // too.
    if (ok && isIPv4Literal(address)) {
        addOrSelectRoute(address, lookup->name(), TransportRoutesModel::TransportColumn);
        return;
    }
    LOG_INFO("No address for route host %s: %s", lookup->host().toUtf8().constData(), error.toUtf8().constData());
    showLookupFailure(lookup->name(), lookup->host());
}

void TransportRoutesSection::showLookupFailure(const QString& name, const QString& address)
{
    // The text is rich text, so name and address are escaped to keep characters such as < from
    // being read as markup.
    MessageDialog notice(tr("Add Route"),
                         tr("<p>Could not find an address for <b>%1</b> (%2).</p><p>The routing table is keyed by IP "
                            "address. Use <i>Other Address or Subnet</i> to enter one.</p>")
                             .arg(name.toHtmlEscaped(), address.toHtmlEscaped()),
                         mDialog);
    notice.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    notice.mFrame->mBanner->updateStyle(false);
    notice.setOkOnly();
    // With no UserQuestions installed nothing is shown, and the log line from onHostResolved is
    // the only trace.
    if (UserQuestions* questions = Seam<UserQuestions>::get())
        questions->ask(notice);
}

void TransportRoutesSection::addOrSelectRoute(const QString& prefix, const QString& name, int column)
{
    const int existing = prefix.isEmpty() ? -1 : mRoutesModel->findRoute(prefix);
    if (existing >= 0) {
        const QModelIndex cell = mRoutesModel->index(existing, TransportRoutesModel::TransportColumn);
        mView->setCurrentIndex(cell);
        mView->edit(cell);
        return;
    }
    mRoutesModel->appendRouteRow(prefix, QStringLiteral("udp"), name);
    // The appended row is taken to be the last: with three routes before, rowCount() is now 4 and
    // the new row is 3.
    const QModelIndex cell = mRoutesModel->index(mRoutesModel->rowCount() - 1, column);
    mView->setCurrentIndex(cell);
    mView->scrollTo(cell);
    mView->edit(cell);
}

void TransportRoutesSection::removeSelectedRoute()
{
    // Removal follows the current cell, not the selection, and updateRemoveRouteButton tests the
    // same index, so the button is enabled exactly when there is a row to remove.
    const QModelIndex current = mView->currentIndex();
    if (current.isValid())
        mRoutesModel->removeRow(current.row());
    updateRemoveRouteButton();
}

void TransportRoutesSection::updateRemoveRouteButton()
{
    mRemoveButton->setEnabled(mView->currentIndex().isValid());
}
