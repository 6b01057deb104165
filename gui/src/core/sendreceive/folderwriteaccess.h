#pragma once

#include "apiclient/API.h"
#include "apiclient/RemotePath.h"

#include <memory>

// Whether the logged-in user may create files in the folder: 0 writable, 1 not writable, 2 not
// known (no connection, a closed socket, an empty folder, a refused listing or a lost
// connection). Blocks on the server: run it off the GUI thread.
int checkFolderWriteAccess(const std::shared_ptr<zx::velmorant::API>& api, const zx::velmorant::RemotePath& folder);
