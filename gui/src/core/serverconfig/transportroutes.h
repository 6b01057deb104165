#pragma once

#include <QString>

// The routes editor's text rules. Prefixes are IPv4 addresses or subnets; host names never match.

// "UDP" for the QUIC transports (and an empty one), "TCP" for "tcp", any other name as it is.
QString transportDisplayName(const QString& transport);
// The prefix trimmed; a single host gets "/32".
QString normalizeRoutePrefix(const QString& text);
// Four dot-separated runs of digits (no range check).
bool isIPv4Literal(const QString& text);
// The first Location other than Local whose literal IPv4 address is that prefix; empty otherwise.
QString locationNameForPrefix(const QString& prefix);
