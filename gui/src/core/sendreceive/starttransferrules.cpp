/*
 * Stateless helpers that turn the facts of a transfer start into flag bits, folder strings and
 * user texts. Nothing is kept between calls, so they may be called in any order. The check for an
 * acceptable receive buffer is the negation of the one for a small buffer, and the token view of a
 * folder is built from its trimmed text.
 */
#include "core/sendreceive/starttransferrules.h"

#include "apiclient/RemotePath.h"

namespace {

constexpr uint64_t kSmallestGoodBuffer = 0x180000;
constexpr uint32_t kReadSource = 1;
constexpr uint32_t kWriteDestination = 2;

} // namespace

bool isSmallSocketBuffer(uint64_t size)
{
    // The limit is 1572864 bytes: 1572863 is small, 1572864 is not.
    return size >= 1 && size < kSmallestGoodBuffer;
}

bool isRecvBufferSizeAcceptable(uint64_t size)
{
    return !isSmallSocketBuffer(size);
}

QString bufferWarningText(const QString& owner)
{
    return QStringLiteral("The OS on %1 granted a smaller UDP socket buffer than requested; this transfer may report "
                          "high packet loss. See that machine's server log for the setting to raise.")
        .arg(owner);
}

QString notificationLabel(const std::string& firstDestPath, uint64_t totalFiles)
{
    if (firstDestPath.empty())
        return QStringLiteral("%1 files").arg(totalFiles);
    QString label = QStringLiteral("\"%1\"").arg(QString::fromStdString(firstDestPath));
    // One file or none adds nothing; 2 gives "and 1 more file" and 5 gives "and 4 more files".
    if (totalFiles == 2)
        label += QStringLiteral(" and 1 more file");
    else if (totalFiles > 2)
        label += QStringLiteral(" and %1 more files").arg(totalFiles - 1);
    return label;
}

QString notificationText(const QString& label, const boost::filesystem::path& folder)
{
    return QStringLiteral("%1 transferred to folder \"%2\"").arg(label, QString::fromStdString(folder.string()));
}

uint32_t combinedTransferFlags(uint32_t flags, bool disableReads, bool disableWrites)
{
    if (!disableReads)
        flags |= kReadSource;
    if (!disableWrites)
        flags |= kWriteDestination;
    return flags;
}

bool sendsTransferFlags(uint32_t flags, bool disableReads, bool disableWrites)
{
    // With both sides disabled and flags 0 the combined value is 0, yet it has to be sent, or the
    // server's default would apply.
    return disableReads || disableWrites || flags != 0;
}

std::string targetFolderText(const boost::filesystem::path& folder)
{
    std::string text = folder.string();
    // The length is tested before back(), which must not be called on an empty text. "/data//"
    // becomes "/data".
    const size_t rootLength = zx::velmorant::remoteRootNameLength(text);
    // A root directory ("/", "C:/") keeps its separator.
    while (text.size() > rootLength + 1 && zx::velmorant::isRemoteSeparator(text.back()))
        text.pop_back();
    return text;
}

std::string tokenViewOfFolder(const std::string& folder)
{
    const zx::velmorant::RemotePath path(folder);
    // Trimming first lets "/data/in/" and "/data/in" both give "/in".
    const std::string name = path.isRoot() ? std::string() : zx::velmorant::RemotePath(targetFolderText(folder)).filename();
    return "/" + (name.empty() ? std::string("shared") : name);
}

QString reverseDialNotRegisteredText(const QString& address, const QString& senderName)
{
    return QStringLiteral("This machine only has a private address (%1), so \"%2\" must reach it by reverse dial -- "
                          "and this machine is not currently registered there. Log out of \"%2\" and log in again "
                          "to re-pair; if that does not help, check that \"%2\" is running Velmorant 3.0 or later.")
        .arg(address, senderName);
}
