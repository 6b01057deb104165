#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Whole-tree operations on the object `name` in an open folder, as the sandbox hands them out.
// Neither follows a symbolic link: a link is counted or removed as itself, so a link inside the
// tree can never lead them outside it.

// Total size in bytes of the regular files at or below the object. False with errno's value in
// *error when the tree cannot be read.
// stop, asked at every entry, ends it early with ECANCELED.
bool treeSize(int folderFd, const std::string& name, uint64_t* size, int* error, const std::function<bool()>& stop = {});

// Removes the object and, for a folder, everything below it.
bool removeTree(int folderFd, const std::string& name, int* error);
