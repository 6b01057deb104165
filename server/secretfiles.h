#pragma once

#include <string>

// Files that hold keys or other secrets: folders 0700, files 0600, replaced atomically.

// Creates folder (and its parents) when missing and makes sure it is 0700.
bool makePrivateFolder(const std::string& folder, std::string* error);

// Writes text to path through a temporary 0600 file that is then renamed over it.
bool writePrivateFile(const std::string& path, const std::string& text, std::string* error);

// Reads a whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string* text);
