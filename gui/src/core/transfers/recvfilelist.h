#pragma once

#include "core/monitor/manifestinfo.h"
#include "core/monitor/recvtransfer.h"

// The file list of an incoming record: one item per path. The per-file vectors may differ in
// length; a missing size is unknown (all ones) and missing error flags are 0.
monitor::ManifestFilesRef recvFileList(const monitor::RecvTransfer& transfer);
