// The Location model's export files: written one a Location, and read back by an import.
#include "core/locations/locationmodel.h"

#include "core/common/apphelpers.h"
#include "core/common/privatefile.h"
#include "core/common/seam.h"
#include "core/common/wholestore.h"
#include "core/locations/locationsui.h"
#include "core/values/incrementnamesuffix.h"
#include "core/values/privatestring.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <set>

namespace {

// Moves Locations between the model and separate ini files. An export turns each id into a map,
// puts the password under the shared key, picks an unused file name and writes one file. An import
// passes each chosen file to readSettings, which merges its entries into the model, and then
// reports successes and failures in one message. Both remember the last folder in the platform
// store, and both do nothing without a LocationsUi to ask the user.
const QString kLocations = QStringLiteral("locations");
const QString kLocal = QStringLiteral("local");

// One file-name component from outside text: no separators, no "..", no control characters.
QString fileNamePart(const QString& text)
{
    QString part;
    // Each unwanted character is replaced one for one, so the part stays within the 100 characters
    // taken from the text.
    for (const QChar c : text.left(100))
        part.append(c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ? QLatin1Char('_') : c);
    // Runs after the separators are gone: "a/../b" is "a_.._b" by now and ends as "a___b".
    part.replace(QStringLiteral(".."), QStringLiteral("_"));
    return part;
}

QString exportFileName(const QVariantMap& map)
{
    const QString name = fileNamePart(map.value(QStringLiteral("name")).toString());
    const QString address = fileNamePart(map.value(QStringLiteral("address")).toString());
    if (address.isEmpty())
        return QStringLiteral("velmorant-%1").arg(name);
    // The two-argument arg() fills both places in one pass, so a "%2" inside a Location's name is
    // not taken for the address place.
    return QStringLiteral("velmorant-%1-%2").arg(name, address);
}

// A name that still holds a separator fails the first comparison, as fileName() returns the last
// component alone. The second compares canonical paths, so a folder reached through a symbolic
// link still matches itself. For a missing folder both canonical paths are empty and equal, which
// is why the caller tests isDir() first.
bool insideFolder(const QDir& folder, const QString& fileName)
{
    const QFileInfo file(folder.filePath(fileName));
    return file.fileName() == fileName && QDir(file.absolutePath()).canonicalPath() == folder.canonicalPath();
}

} // namespace

// True means that files were chosen and the outcome was reported, not that a Location was
// imported.
bool LocationModel::importLocations()
{
    std::unique_ptr<QSettings> store = openStore();
    const QString key = QStringLiteral("application/importLocationsPath");
    const QString folder = store->value(key, homeDirectory()).toString();
    LocationsUi* ui = Seam<LocationsUi>::get();
    if (!ui)
        return false;
    const QStringList files =
        ui->chooseImportFiles(tr("Import Locations"), folder, QStringLiteral("Settings files (*.ini)"));
    if (files.isEmpty())
        return false;
    const QString chosenFolder = QFileInfo(files.first()).absolutePath();
    if (chosenFolder != folder)
        store->setValue(key, chosenFolder);
    int imported = 0;
    QStringList failures;
    for (const QString& file : files) {
        const QString name = QDir::toNativeSeparators(file);
        const QFileInfo info(file);
        // An absent or unreadable file would otherwise read as an empty one.
        if (!info.isFile() || !info.isReadable()) {
            failures << tr("'%1' could not be read").arg(name);
            continue;
        }
        QSettings settings(file, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) {
            failures << tr("'%1' could not be read").arg(name);
            continue;
        }
        // The ini format tells readSettings that this is an import: entries are matched against
        // the model by name, address and user instead of by id.
        const int read = readSettings(&settings);
        if (read == 0)
            failures << tr("'%1' holds no Location").arg(name);
        imported += read;
    }
    reportImport(imported, failures, int(files.size()));
    return true;
}

// Expects at most one failure text per file, as importLocations adds them, since their number is
// shown as a number of files. With three files, one unreadable and the others holding one and two
// Locations, the text starts "3 Locations imported. Nothing was imported from 1 of 3 files".
void LocationModel::reportImport(int imported, const QStringList& failures, int files)
{
    QString text = imported == 0 ? tr("No Location was imported.")
        : imported == 1          ? tr("One Location imported.")
                                 : tr("%1 Locations imported.").arg(imported);
    if (failures.isEmpty()) {
        emit statusMessage(StatusMessage(text));
        return;
    }
    text += QLatin1Char(' ')
        + tr("Nothing was imported from %1 of %2 files: %3.")
              .arg(QString::number(failures.size()), QString::number(files), failures.join(QStringLiteral("; ")));
    emit statusError(StatusMessage(text));
}

void LocationModel::exportLocations(const QList<Location::ID>& ids)
{
    LocationsUi* ui = Seam<LocationsUi>::get();
    if (!ui)
        return;
    std::unique_ptr<QSettings> store = openStore();
    const QString key = QStringLiteral("application/exportLocationsPath");
    const QString folder = store->value(key, homeDirectory()).toString();
    QString chosen = folder;
    bool includePasswords = false;
    if (!ui->chooseExport(tr("Export Locations"), &chosen, &includePasswords))
        return;
    if (chosen != folder)
        store->setValue(key, chosen);
    exportLocationsTo(ids, chosen, includePasswords);
}

// Returns the number of files written. An id the model does not know is skipped and counts neither
// as written nor as failed.
int LocationModel::exportLocationsTo(const QList<Location::ID>& ids, const QString& folderPath, bool includePasswords)
{
    const QDir folder(folderPath);
    const QFileInfo folderInfo(folderPath);
    int written = 0;
    int failed = 0;
    std::set<QString> usedNames;
    for (const Location::ID& id : ids) {
        const Location* location = findById(id);
        if (!location)
            continue;
        QVariantMap map;
        location->toVariantMap(map, !includePasswords);
        // Another installation has only the shared key to read them with.
        const QString passwordKey = QStringLiteral("loginPassword");
        if (map.contains(passwordKey))
            map[passwordKey] = PrivateString::toSharedKey(map.value(passwordKey).toByteArray());
        const bool local = Location::isLocalId(id);
        QString base = local ? QStringLiteral("velmorant-local") : exportFileName(map);
        // Two Locations with the same name and address would otherwise share a file, and the
        // second would replace the first. The set covers this call alone, not files left by an
        // earlier export.
        while (usedNames.count(base))
            base = incrementNameSuffix(base);
        usedNames.insert(base);
        const QString fileName = base + QStringLiteral(".ini");

        // The order matters: the folder is tested before insideFolder compares paths in it, and
        // the file is prepared only once its place is accepted.
        bool ok = folderInfo.isDir() && folderInfo.isWritable() && insideFolder(folder, fileName)
            && preparePrivateFile(folder.filePath(fileName));
        if (ok) {
            QSettings file(folder.filePath(fileName), QSettings::IniFormat);
            // A file of this name may exist already; its old keys must not mix with the new ones.
            file.clear();
            // The same two layouts as in the platform store, so that readSettings can read either
            // file back.
            if (local)
                writeSettingsGroup(map, file, kLocal);
            else
                writeSettingsArray({map}, file, kLocations, 0, 1);
            // Forces the write now, because status() can report a write error only after a flush.
            file.sync();
            ok = file.status() == QSettings::NoError;
        }
        if (ok)
            ++written;
        else
            ++failed;
    }

    if (failed > 0) {
        // The folder path goes in last, so a "%1" in it is not replaced by a later arg().
        emit statusError(StatusMessage(tr("%1 of %2 locations could not be exported to %3.")
                                           .arg(failed)
                                           .arg(failed + written)
                                           .arg(folderPath)));
    }
    // A partial failure gives both messages: with one of three failing, the error says "1 of 3"
    // and this one says 2 were exported. When all fail, the error stands alone.
    if (written == 1)
        emit statusMessage(StatusMessage(tr("One location exported.").simplified()));
    else if (written > 1 || failed == 0)
        emit statusMessage(StatusMessage(QStringLiteral("%1 locations exported.").arg(written).simplified()));
    return written;
}
