#pragma once

#include "core/locations/location.h"
#include "core/values/statusmessage.h"

#include <QObject>

#include <map>
#include <memory>

class LocationModel;
class PairLocationRequest;

// Pairs this machine with a Location's server again when the user asks for it (the link of a
// transfer that found this machine unregistered), and says what came of it: paired, or why not.
class PairingOnRequest : public QObject {
    Q_OBJECT
public:
    explicit PairingOnRequest(LocationModel* model, QObject* parent = nullptr);
    ~PairingOnRequest() override;

    void pair(const Location::ID& id);

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);
    void statusError(const StatusMessage& msg);
    void statusNotification(const StatusMessage& msg);

private:
    void report(const Location::ID& id, const QString& name);

    std::map<Location::ID, std::shared_ptr<PairLocationRequest>> mRequests;
};
