#pragma once

#include "apiclient/API.h"
#include "apiclient/SendRate.h"

#include <QString>

#include <cstdint>
#include <string>

// What the connection test needs of this machine, taken on the GUI thread when the test is set
// up: the embedded server's record and connection, and the Local Location. The test thread then
// reads only this copy.
struct LocalSnapshot {
    // Takes the snapshot from the local-server handle and row 0 of the Location model. GUI thread.
    static LocalSnapshot take();

    bool serverRunning = false;
    zx::velmorant::SharedApi connection;
    uint32_t apiVersion = 0;
    uint16_t apiPort = 0;
    std::string version;
    std::string platform;

    QString address = QStringLiteral("127.0.0.1");
    bool autoBandwidth = true;
    zx::velmorant::SendRate incomingBandwidth{0};
    zx::velmorant::SendRate outgoingBandwidth{0};
    QString navigationRoot;
};
