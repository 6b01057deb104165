/*
 * Runs user-requested pairings, at most one at a time for each Location. pair() checks both
 * Locations, stores a request under the remote's ID and starts it; the request's completed signal
 * leads to report(), which removes the entry and tells the user the result.
 */
#include "core/locations/pairingonrequest.h"

#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/locations/pairlocationrequest.h"

#include <QDeadlineTimer>

PairingOnRequest::PairingOnRequest(LocationModel* model, QObject* parent)
    : QObject(parent)
{
    StatusHub::relay(this);
    connect(model, &LocationModel::pairingRequested, this, &PairingOnRequest::pair);
}

PairingOnRequest::~PairingOnRequest()
{
    // Stopping comes before the map drops its references.
    for (auto& [id, request] : mRequests)
        request->stop();
}

void PairingOnRequest::pair(const Location::ID& id)
{
    Location local;
    Location remote;
    if (Location::isLocalId(id) || !LocationModel::copyById(id, remote))
        return;
    const QString name = remote.mName;
    if (mRequests.count(id)) {
        emit statusMessage(StatusMessage(tr("Pairing with '%1' is still under way.").arg(name)));
        return;
    }
    if (!LocationModel::copyById(Location::sLocalId, local)) {
        emit statusError(StatusMessage(tr("Could not pair with '%1': this machine's own server is not known.").arg(name)));
        return;
    }
    std::shared_ptr<PairLocationRequest> request(new PairLocationRequest(local, remote, PairLocationRequest::Pair),
                                                 AsyncAPIRequest::Deleter());
    // Queued, so report() runs from the event loop and not inside the request's own emission.
    connect(request.get(), &AsyncAPIRequest::completed, this, [this, id, name] { report(id, name); },
            Qt::QueuedConnection);
    // Stored before the start, since report() ignores an ID that has no entry.
    mRequests[id] = request;
    emit statusMessage(StatusMessage(tr("Pairing with '%1'...").arg(name)));
    if (!request->startOnce()) {
        mRequests.erase(id);
        emit statusError(StatusMessage(tr("Could not pair with '%1': the request did not start.").arg(name)));
    }
}

void PairingOnRequest::report(const Location::ID& id, const QString& name)
{
    const auto found = mRequests.find(id);
    if (found == mRequests.end())
        return;
    // This copy keeps the request alive once its map entry is gone.
    const std::shared_ptr<PairLocationRequest> request = found->second;
    mRequests.erase(found);
    // The result fields are plain members that request() writes, so they are read after its end.
    request->waitForEnd(QDeadlineTimer(QDeadlineTimer::Forever));
    if (request->paired()) {
        emit statusMessage(StatusMessage(
            tr("Paired with '%1' again: it can reach this machine, so transfers from it to this machine can start.")
                .arg(name)));
        return;
    }
    // Empty when request() came to no verdict, since its own refusals each leave a text.
    QString why = request->outcome();
    if (why.isEmpty())
        why = tr("this machine's own server could not be reached");
    emit statusError(StatusMessage(tr("Could not pair with '%1': %2.").arg(name, why)));
}
