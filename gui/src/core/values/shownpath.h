#pragma once

#include "apiclient/RemotePath.h"

#include <QString>

// A server path as a user reads it in the status line: in the form of the server's own system,
// backslashes under a drive or share root ("C:\files\"), forward slashes otherwise ("/files/").
QString shownPath(const zx::velmorant::RemotePath& path);
