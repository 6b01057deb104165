#include "core/common/privatefile.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool preparePrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return narrowed;
}

bool writePrivateFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    // Unbuffered: a failed write (a full disk) shows in write() itself; a buffered one surfaces
    // only in the flush at commit, which does not refuse the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // The new file would otherwise take the umask until it is committed.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    return file.write(content) == content.size() && file.commit();
}
