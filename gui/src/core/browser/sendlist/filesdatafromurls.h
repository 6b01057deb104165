#pragma once

#include "core/values/filesdata.h"

#include <QList>
#include <QUrl>

// Items for dropped local files, each listed as folder/<file name>. A symbolic link is followed
// to its target. A file that cannot be read, a broken link or a name that would leave the folder
// ("..") throws std::exception; then the whole drop yields nothing.
QList<FilesData> filesDataFromUrls(const QList<QUrl>& urls, const boost::filesystem::path& folder);
