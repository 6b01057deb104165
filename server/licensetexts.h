#pragma once

#include <map>
#include <string>

// Name -> short notice of each open-source library this server is built with.
const std::map<std::string, std::string>& thirdPartyLicenseTexts();
