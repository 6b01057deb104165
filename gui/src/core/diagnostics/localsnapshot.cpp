/*
 * Copies the local server's state and the Local Location's settings into one value. Without a
 * server handle the server fields keep their defaults and serverRunning stays false.
 */
#include "core/diagnostics/localsnapshot.h"

#include "core/common/localserver.h"
#include "core/locations/location.h"
#include "core/locations/locationmodel.h"

LocalSnapshot LocalSnapshot::take()
{
    LocalSnapshot snapshot;
    if (LocalServer* server = LocalServer::sSingleton) {
        snapshot.connection = server->connection();
        snapshot.serverRunning = snapshot.connection != nullptr;
        snapshot.apiVersion = server->apiVersion();
        snapshot.apiPort = server->apiControlPort();
        snapshot.version = server->version();
        snapshot.platform = server->serverPlatform();
    }
    const Location local = Location::makeLocal();
    snapshot.address = local.mAddress;
    // Starts from the built-in Local Location, whose values stand when there is no LocationModel.
    // The address is taken from that default, not from the model's row.
    Location row = local;
    if (LocationModel::sSingleton)
        LocationModel::copyById(Location::sLocalId, row);
    snapshot.autoBandwidth = row.mAutoBandwidth;
    snapshot.incomingBandwidth = row.mIncomingBandwidth;
    snapshot.outgoingBandwidth = row.mOutgoingBandwidth;
    snapshot.navigationRoot = QString::fromStdString(row.mNavigation.string());
    return snapshot;
}
