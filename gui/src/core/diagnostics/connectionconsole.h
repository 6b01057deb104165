#pragma once

#include "core/common/asyncapirequest.h"
#include "core/common/ownercalls.h"

#include <QMap>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// The background request behind a console window: one lasting connection to one server, one
// typed command line at a time, sent as a raw request after alias expansion.
class ConnectionConsole : public AsyncAPIRequest {
    Q_OBJECT
public:
    ConnectionConsole(std::string host, int port, const LoginCredentials& credentials, std::string identity);

    // Replaces the pending command (only one can wait) and wakes the cycle.
    void addRequest(const std::string& path);
    void stop() override;

    // The typed line with a leading alias replaced by its expansion, the rest glued to it.
    static QString expandAlias(const QString& line);

signals:
    void resultAvailable(QString commandName, QString commandParams, bool result, QString message,
                         QString response);
    void requestAdded();

protected:
    void request(zx::velmorant::API& api) override;

private:
    void send(zx::velmorant::API& api, const QString& line);

    std::mutex mConsoleMutex;
    std::condition_variable mConsoleCondition;
    std::string mPending; // guarded by mConsoleMutex; empty: nothing waits
    // resultAvailable(), emitted on the thread that made the console.
    OwnerCalls mToOwner;
};

// Short names for the commands used most, ordered by key; keys are case-sensitive.
const QMap<QString, QString>& consoleAliases();

std::shared_ptr<ConnectionConsole> makeConnectionConsole(std::string host, int port,
                                                         const LoginCredentials& credentials, std::string identity);
