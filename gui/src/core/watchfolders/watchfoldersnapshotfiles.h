#pragma once

#include <QString>
#include <QStringList>

// Large snapshots of the watch-folder store, each kept in a file of its own in a folder beside the
// settings file. The settings library holds the whole settings file while it writes it, so every
// settings read of the window would wait for tens of megabytes of snapshots; kept apart, the
// settings file stays small and its writes short.
//
// The settings hold a reference in place of such a snapshot: a snapshot document without files
// that also names the file. A version that does not know the reference reads it as an empty
// snapshot and plans no deletions from it until its next pass makes a fresh one.
//
// A file is named after its content and only ever appears whole (written aside, flushed to disk,
// renamed into place): a new snapshot is a new file, written before the settings that refer to it,
// and the files no longer referred to are deleted after the settings are written. A write cut
// short at any point leaves the old settings with their old files, or the new with the new.
class WatchFolderSnapshotFiles {
public:
    // Snapshots of up to this many characters stay in the settings as they are.
    static constexpr qsizetype kInlineLimit = 64 * 1024;

    explicit WatchFolderSnapshotFiles(const QString& settingsFile);

    // What the settings hold for a snapshot: a small one, or a reference, as it is; a large one as a
    // reference to its file, written first when missing. The snapshot itself when its file could
    // not be written: nothing is lost, the settings only grow.
    QString stored(const QString& snapshot) const;
    // The snapshot that stored text stands for. Empty when the file it refers to is gone or cannot
    // be read: the next pass then makes a fresh snapshot, as it does for a new watch folder.
    QString resolved(const QString& stored) const;
    // Deletes every file of the folder that none of the stored texts refers to: snapshots replaced
    // since, and what writes cut short left behind.
    void keepOnly(const QStringList& stored) const;

    static bool isReference(const QString& stored);
    const QString& folder() const { return mFolder; }

private:
    bool writeFile(const QString& name, const QByteArray& content) const;

    QString mFolder;
};
