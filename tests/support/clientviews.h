#pragma once

#include "core/locations/location.h"

#include <QModelIndex>
#include <QString>

#include <string>
#include <utility>

class FileBrowserTreeView;
class LocationPanel;
class QSignalSpy;
class TransfersTreeView;
class TransfersWidget;

// What a user does and sees in the running client's panels and lists, for end-to-end tests.
namespace client_views {

// Shows the Location in the panel's browser, connects it and opens the folder; false when it
// did not connect.
bool connectPanel(LocationPanel& panel, const Location::ID& id, const std::string& folder);

// A top-level row of the browser by its name, or an invalid index.
QModelIndex topRow(FileBrowserTreeView& view, const QString& name);

// The row of a transfer in one of the transfers page's visible lists, with its view; no view
// when none lists it.
std::pair<TransfersTreeView*, QModelIndex> listedRow(TransfersWidget& page, const std::string& id);

// The id in a status message "'name': Transfer started (id)" caught by a spy on
// SendReceiveWidget::statusMessage, or "".
std::string startedTransferId(const QSignalSpy& messages);

} // namespace client_views
