#pragma once

#include <string>
#include <vector>

// The mount paths of every mounted file system, from /proc/self/mountinfo. An unreadable table
// is logged and gives an empty list.
std::vector<std::string> listVolumes();

// The mount points of a mountinfo text (fifth field of each line, octal escapes such as "\040"
// decoded). Malformed lines are skipped.
std::vector<std::string> parseMountInfo(const std::string& text);
