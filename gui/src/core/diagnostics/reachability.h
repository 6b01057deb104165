#pragma once

#include "arch/JsonNode.h"

#include <QString>

#include <string>

// What this machine's receiver registrations say about being reached from the tested server.
struct Reachability {
    QString report;  // the report line, ended by "<br>"
    QString details; // the Discovery row's text
};

// receiver is the "receiver" member of this machine's server information (may be null); key is
// "<address>:<port>" of the tested Location, name its name, address the first address this
// machine offers.
Reachability reachabilityOf(const qv::JsonNode* receiver, const QString& key, const QString& name,
                            const std::string& address);
