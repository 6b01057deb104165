/*
 * These helpers work the client's own widgets and read what their models show. connectPanel brings
 * a panel to a connected Location, and the two row lookups scan top-level rows by the text or id
 * the model returns. startedTransferId takes a transfer's id from a status message, which
 * listedRow can then find in the visible lists.
 */
#include "support/clientviews.h"

#include "apiclient/RemotePath.h"
#include "core/monitor/transferlistroles.h"
#include "core/values/statusmessage.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/transferswidget.h"

#include "support/waitfor.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace client_views {

bool connectPanel(LocationPanel& panel, const Location::ID& id, const std::string& folder)
{
    panel.pageStack()->setCurrentIndex(LocationPanel::kBrowserPage);
    panel.locationSelector()->setCurrentLocationId(id);
    if (panel.connectionState() != connection_state::Connected)
        panel.connectButton()->click();
    // True means that the connection stands; the folder's rows may still be missing when the
    // function returns.
    if (!waitFor([&] { return panel.connectionState() == connection_state::Connected; }))
        return false;
    panel.browser()->navigateTo(zx::velmorant::RemotePath(folder));
    return true;
}

QModelIndex topRow(FileBrowserTreeView& view, const QString& name)
{
    QAbstractItemModel* model = view.model();
    // A view without a model ends the loop at once and gives the invalid index.
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(Qt::EditRole).toString() == name)
            return index;
    }
    return {};
}

std::pair<TransfersTreeView*, QModelIndex> listedRow(TransfersWidget& page, const std::string& id)
{
    for (TransfersTreeView* view : page.findChildren<TransfersTreeView*>()) {
        // Hidden lists are passed over, so a transfer listed only in one of them counts as not
        // found.
        if (!view->isVisible() || !view->model())
            continue;
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(TransferListRole::TransferId).toString().toStdString() == id)
                return {view, index};
        }
    }
    return {nullptr, {}};
}

std::string startedTransferId(const QSignalSpy& messages)
{
    // With several starts recorded, the earliest one gives the id.
    for (const QList<QVariant>& call : messages) {
        const QString text = call.at(0).value<StatusMessage>().text;
        const int at = text.indexOf(QLatin1String("Transfer started ("));
        // 18 is the length of "Transfer started (", so "'a': Transfer started (x7)" gives "x7".
        if (at >= 0)
            return text.mid(at + 18).section(')', 0, 0).toStdString();
    }
    return {};
}

} // namespace client_views
