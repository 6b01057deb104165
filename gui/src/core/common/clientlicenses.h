#pragma once

#include <QMap>
#include <QString>

// The open-source components the client ships, by name, with their licence texts.
const QMap<QString, QString>& clientLicenses();
