#pragma once

#include <string>

// Replaces out with the lines "OS: Linux", "Logical Processors: ", "Page Size: " and, when the
// system reports it, "Total Memory (kB): ", each ended by "\n". Always true.
bool systemInfoText(std::string& out);
