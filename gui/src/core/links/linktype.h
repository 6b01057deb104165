#pragma once

#include <QMetaType>

#include <cstdint>

// The two kinds of shared link a server keeps: a shared token over a manifest (download link)
// and an API token on one folder (shared folder).
enum class LinkType : int { DownloadLink = 0, SharedFolder = 1 };

// Chosen by whoever starts a link request and echoed in each of its signals.
using IdType = quint64;

Q_DECLARE_METATYPE(LinkType)
