#pragma once

#include "server/transfer/manifest.h"

#include <string>

// A manifest as a file of the durable state: its id, owner, creation time, total size and
// entries (transfer records and download links keep theirs so).
std::string manifestText(const Manifest& manifest);
// Fills the manifest from such a file (its id is the caller's); false when it cannot be read.
bool readManifestFile(const std::string& path, Manifest* manifest);
