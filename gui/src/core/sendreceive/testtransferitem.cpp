/*
 * Describes a test transfer: a fresh file name, the item that pairs its source with its
 * destination, and the name and description shown for it. The file name is made first, because the
 * item joins it to both folders, and the description then quotes the item's source path. Nothing
 * here touches a disk or a server.
 */
#include "core/sendreceive/testtransferitem.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUuid>

std::string testFileName(uint32_t sizeMb)
{
    // The Id128 form has no braces or dashes, so the first 12 characters are all hex digits.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    return QStringLiteral("veltest_%1m_%2.tmp").arg(sizeMb).arg(id).toStdString();
}

FilesData makeTestItem(const zx::velmorant::RemotePath& sendingFolder,
                       const zx::velmorant::RemotePath& receivingFolder, const std::string& fileName, uint32_t sizeMb)
{
    FilesData item;
    item.path = (sendingFolder / zx::velmorant::RemotePath(fileName)).genericString();
    item.logicalPath = (receivingFolder / zx::velmorant::RemotePath(fileName)).genericString();
    item.type = FilesData::FileType;
    // Widened before multiplying: 4096 MB is 4294967296 bytes, which would wrap to 0 in 32 bits.
    item.size = uint64_t(sizeMb) * 1048576u;
    item.sizeStatus = FilesData::Known;
    return item;
}

std::map<std::string, QString> testTransferUserData(const FilesData& item, int flags, const QString& sendName,
                                                     const zx::velmorant::RemotePath& receivingFolder,
                                                     const QString& recvName)
{
    QStringList tags;
    // Flags 3 leave the name plain, 1 adds " (no write)" and 0 adds " (no read, no write)".
    if (!(flags & kTestReads))
        tags << QCoreApplication::translate("SendReceiveWidget", "no read");
    if (!(flags & kTestWrites))
        tags << QCoreApplication::translate("SendReceiveWidget", "no write");
    QString name = QCoreApplication::translate("SendReceiveWidget", "Test transfer to %1").arg(recvName);
    if (!tags.isEmpty())
        name += QStringLiteral(" (%1)").arg(tags.join(QStringLiteral(", ")));
    // One arg() call fills all four places in a single pass, so a "%1" inside a path or name is
    // not taken for a placeholder.
    const QString description = QCoreApplication::translate("SendReceiveWidget", "\"%1\" sent from \"%2\" to \"%3\" on \"%4\"")
                                    .arg(QString::fromStdString(item.path.generic_string()), sendName,
                                         QString::fromStdString(receivingFolder.genericString()), recvName);
    return {{"name", name}, {"description", description}};
}
