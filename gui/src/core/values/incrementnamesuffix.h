#pragma once

#include <QString>

// The next numbered name: "Server" -> "Server_1", "Server_7" -> "Server_8", "" -> "1".
QString incrementNameSuffix(const QString& name);
