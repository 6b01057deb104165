/*
 * Carries browser rows through a drag as text and turns them back into file items. encode()
 * streams the rows and writes them as Base64, and decode() reverses this but gives no rows at all
 * for input it cannot read whole. toFilesData() then reads the columns by position and leaves out
 * rows whose name could not be placed under the target folder.
 */
#include "core/browser/dragdrop/browserdragpayload.h"

#include "apiclient/RemotePath.h"

#include <QDataStream>
#include <QDropEvent>
#include <QIODevice>
#include <QMimeData>

using zx::velmorant::RemotePath;

namespace BrowserDragPayload {

namespace {

// The last element of a remote path, a trailing separator not counted ("a/b/" gives "b").
std::string lastName(const RemotePath& path)
{
    std::vector<std::string> elements = path.elements();
    // Only a "." that stands for a trailing separator is dropped. One that ends the path itself
    // stays, and isPlainName() refuses it.
    if (!elements.empty() && elements.back() == "." && path.hasTrailingSeparator())
        elements.pop_back();
    return elements.empty() ? std::string() : elements.back();
}

bool isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Both separators are refused on every platform, so a name cannot bring in further path levels
    // when it is joined to folder.
    if (name.find_first_of("/\\") != std::string::npos)
        return false;
    return zx::velmorant::remoteRootNameLength(name) == 0;
}

// The logical path of one row, or empty when the row's name is not safe to list.
boost::filesystem::path logicalPathOf(const QString& relativeText, const boost::filesystem::path& folder)
{
    const RemotePath relative(relativeText.toStdString());
    if (relative.isRoot())
        return {};
    const std::string name = lastName(relative);
    if (!isPlainName(name))
        return {};
    // With a folder only the last name counts: "x/y/b" dropped into "f" becomes "f/b".
    if (!folder.empty())
        return folder / name;
    // Without a folder the whole relative path is kept, so each element matters: "a/../b" ends in
    // a plain name and is still refused.
    for (const std::string& element : relative.elements()) {
        if (element == "..")
            return {};
    }
    return boost::filesystem::path(relative.string());
}

} // namespace

QString encode(const QList<QStringList>& rows)
{
    QByteArray bytes;
    // Neither encode() nor decode() sets a stream version, so both depend on the same QDataStream
    // default.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << rows;
    return QString::fromLatin1(bytes.toBase64());
}

QList<QStringList> decode(const QString& text)
{
    if (text.isEmpty() || text.size() > kMaxTextBytes)
        return {};
    // Without the abort option Qt skips invalid characters and decodes the rest.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QDataStream stream(*decoded);
    QList<QStringList> rows;
    stream >> rows;
    // The status catches data that ends too early, atEnd() catches bytes left over after the rows.
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return {};
    return rows;
}

// The caller owns the returned object; no rows give null.
QMimeData* toMimeData(const QList<QStringList>& rows)
{
    if (rows.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), encode(rows).toLatin1());
    return mime;
}

bool hasPayload(const QMimeData* mime)
{
    return mime && mime->hasFormat(QString::fromLatin1(kMimeType));
}

QList<QStringList> fromMimeData(const QMimeData* mime)
{
    if (!hasPayload(mime))
        return {};
    const QByteArray data = mime->data(QString::fromLatin1(kMimeType));
    if (data.size() > kMaxTextBytes)
        return {};
    return decode(QString::fromLatin1(data));
}

bool isOwnDrag(const QDropEvent* event)
{
    // Qt gives a null source when the drag comes from another application.
    return event->source() != nullptr;
}

void acceptDragEnter(QDragEnterEvent* event)
{
    if (isOwnDrag(event) && hasPayload(event->mimeData()))
        event->acceptProposedAction();
}

QList<FilesData> toFilesData(const QList<QStringList>& rows, const boost::filesystem::path& folder, int minTexts)
{
    QList<FilesData> items;
    for (const QStringList& texts : rows) {
        // Columns 0 to 5 are always read, hence the floor of 6; column 6 is read only when
        // minTexts is at least 7. Short rows are skipped, so the result can hold fewer items than
        // rows.
        if (texts.size() < minTexts || texts.size() < 6)
            continue;
        FilesData item;
        item.logicalPath = logicalPathOf(texts[1], folder);
        if (item.logicalPath.empty())
            continue;
        item.path = boost::filesystem::path(texts[0].toStdString());
        // Text that is no number gives 0, and the cast keeps the low 16 bits: 65537 becomes 1.
        item.type = uint16_t(texts[2].toUInt());
        item.feature = uint16_t(texts[3].toUInt());
        if (item.type & FilesData::FileType) {
            item.size = texts[4].toULongLong();
            item.sizeStatus = FilesData::Known;
        }
        // Negative times arrive as large unsigned numbers: 18446744073709551615 becomes -1, which
        // is stored but not marked as known.
        item.mtime = int64_t(texts[5].toULongLong());
        if (item.mtime > 0)
            item.mtimeStatus = FilesData::Known;
        if (minTexts >= 7) {
            item.mtimeus = int64_t(texts[6].toULongLong());
            if (item.mtimeus != 0)
                item.mtimeusStatus = FilesData::Known;
        }
        items.append(item);
    }
    return items;
}

} // namespace BrowserDragPayload
