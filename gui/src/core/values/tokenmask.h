#pragma once

#include <QString>

#include <string>

// A token as names, status texts and reports show it: asterisks and at most its last four
// characters (none of a short token).
QString maskedToken(const std::string& token);
