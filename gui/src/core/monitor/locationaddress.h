#pragma once

#include <QString>
#include <QUuid>

#include <string>

// Address of the Location with that id; a null text when no such Location exists.
QString locationAddressById(const QUuid& id);

// Address of the first Location (in list order) whose address is one of the two texts, compared
// exactly; a null text when none is.
QString locationAddressMatching(const std::string& first, const std::string& second);
