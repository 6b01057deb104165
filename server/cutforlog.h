#pragma once

#include <string>

// Text from outside (names a peer sent, paths) as it goes into a log line: at most a short head
// of it, with the full length noted when cut, so that no peer decides how long our lines are.
std::string cutForLog(const std::string& outside);
