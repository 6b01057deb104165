#pragma once

#include <cstdint>
#include <string>

// Whole-tree operations on a local path that the sandbox has already checked. Neither follows a
// symbolic link: a link is counted or removed as itself, so a link inside the tree can never
// lead them outside it.

// Total size in bytes of the regular files at or below localPath. False with errno's value in
// *error when the tree cannot be read.
bool treeSize(const std::string& localPath, uint64_t* size, int* error);

// Removes localPath and, for a folder, everything below it.
bool removeTree(const std::string& localPath, int* error);
