#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// The editable part of a watch-folder entry, copied before an edit so that a failed update can
// be rolled back. Fields mean what the entry's fields of the same names mean.
struct WatchFolderMutableProperties {
    int32_t direction = 0;
    uint32_t duration = 0;
    QString description;
    uint32_t interval = 0;
    bool enabled = false;
    bool ignoreSentFiles = false;
    bool propagateSrcDeletion = false;
    QString includePattern;
    QString excludePattern;
    QString intervalStr;
    QString durationStr;
    bool transferFilesIndividually = false;
    QString urgency;
    bool startImmediately = false;
};
