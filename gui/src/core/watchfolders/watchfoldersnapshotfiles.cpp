/*
 * Moves large snapshot texts out of the settings into files named by the hash of their content,
 * and back. A save passes each text through stored(), which writes the file before it gives out
 * the reference; a read passes the reference through resolved(), which hashes the file again
 * before trusting it. keepOnly() must run last, once the new settings are on disk, since it
 * deletes what they no longer name. The only state is the folder path, so separate objects for one
 * settings file work on the same files.
 */
#include "core/watchfolders/watchfoldersnapshotfiles.h"

#include "arch/Logger.h"
#include "core/common/privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Matched character for character, not parsed as JSON: with other spacing or key order, references
// already stored would pass for inline snapshots and keepOnly() would delete their files.
const QString kReferenceStart = QStringLiteral("{\"fileMappings\":[],\"snapshotFile\":\"");
const QString kReferenceEnd = QStringLiteral("\"}");
const QString kSuffix = QStringLiteral(".json");
// SHA-256 gives 32 bytes, two hexadecimal digits each.
constexpr qsizetype kNameDigits = 64;

// The hexadecimal SHA-256 of the content: equal names mean equal snapshots.
QString contentName(const QByteArray& content)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty name tells stored() to keep the snapshot inline.
    if (EVP_Digest(content.constData(), size_t(content.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex()) + kSuffix;
}

// Only names this class makes: nothing a damaged or edited store holds can point elsewhere.
bool isContentName(QStringView name)
{
    // The length, 64 + 5 = 69 characters, is checked first so that first() below stays in range.
    if (name.size() != kNameDigits + kSuffix.size() || !name.endsWith(kSuffix))
        return false;
    for (QChar c : name.first(kNameDigits))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

QString referenceName(const QString& stored)
{
    if (!stored.startsWith(kReferenceStart) || !stored.endsWith(kReferenceEnd))
        return {};
    const QStringView name = QStringView(stored).sliced(kReferenceStart.size(),
                                                         stored.size() - kReferenceStart.size() - kReferenceEnd.size());
    return isContentName(name) ? name.toString() : QString();
}

// The new name must last as long as the settings that will name it.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

WatchFolderSnapshotFiles::WatchFolderSnapshotFiles(const QString& settingsFile)
{
    const QFileInfo settings(settingsFile);
    // Only the last suffix is dropped: "a.b.conf" gives "a.b.snapshots".
    mFolder = settings.absolutePath() + u'/' + settings.completeBaseName() + QStringLiteral(".snapshots");
}

bool WatchFolderSnapshotFiles::isReference(const QString& stored)
{
    return !referenceName(stored).isEmpty();
}

QString WatchFolderSnapshotFiles::stored(const QString& snapshot) const
{
    // 65536 characters stay inline, 65537 go to a file. A reference passes through unchanged, so
    // entries can be saved again without loading their snapshots.
    if (snapshot.size() <= kInlineLimit || isReference(snapshot))
        return snapshot;
    const QByteArray content = snapshot.toUtf8();
    const QString name = contentName(content);
    if (name.isEmpty() || !writeFile(name, content)) {
        LOG_ERROR("Watch folders: a snapshot could not be written to \"%s\"; it stays in the settings.",
                  qPrintable(mFolder));
        return snapshot;
    }
    return kReferenceStart + name + kReferenceEnd;
}

bool WatchFolderSnapshotFiles::writeFile(const QString& name, const QByteArray& content) const
{
    // A missing file has size 0, which never matches here: stored() only sends content above the
    // inline limit.
    const QString path = mFolder + u'/' + name;
    // Named after its content, and only ever renamed into place whole: a file there is this one
    // (unless damaged since; a reader deletes a damaged file, the size check catches a cut one).
    if (QFileInfo(path).size() == content.size())
        return true;
    if (!QDir().mkpath(mFolder))
        return false;
    QFile::setPermissions(mFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!writePrivateFile(path, content))
        return false;
    // After the rename, as it is the folder's entry for the new name that has to reach the disk.
    syncFolder(mFolder);
    return true;
}

QString WatchFolderSnapshotFiles::resolved(const QString& stored) const
{
    const QString name = referenceName(stored);
    if (name.isEmpty())
        return stored;
    QFile file(mFolder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_WARNING("Watch folders: the snapshot file \"%s\" is missing; the next sync makes a fresh snapshot.",
                    qPrintable(file.fileName()));
        return {};
    }
    const QByteArray content = file.readAll();
    // The hash also finds damage that leaves the length unchanged, which the size check in
    // writeFile() would accept.
    if (file.error() != QFileDevice::NoError || contentName(content) != name) {
        // Gone, so that the snapshot is written again when it is next stored.
        LOG_WARNING("Watch folders: the snapshot file \"%s\" is damaged and deleted; the next sync makes a fresh "
                    "snapshot.",
                    qPrintable(file.fileName()));
        file.remove();
        return {};
    }
    return QString::fromUtf8(content);
}

void WatchFolderSnapshotFiles::keepOnly(const QStringList& stored) const
{
    // Entries with equal snapshots share one file, so a file stays while any text names it. An
    // empty list clears the folder: callers must pass the texts of a store read whole.
    QSet<QString> kept;
    for (const QString& text : stored)
        if (const QString name = referenceName(text); !name.isEmpty())
            kept.insert(name);
    QDir folder(mFolder);
    // Hidden files are listed too, as leftovers may have names starting with a dot.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!kept.contains(name) && !folder.remove(name))
            LOG_WARNING("Watch folders: the old snapshot file \"%s\" could not be deleted.",
                        qPrintable(folder.filePath(name)));
}
