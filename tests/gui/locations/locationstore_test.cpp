/*
 * Checks how LocationModel reads, repairs, writes, exports and imports the list of Locations kept
 * in a QSettings store. The usual path is to put keys or raw text into the store, let makeModel
 * read them, check rows, log lines and the storeProblem text, then call writeSettings and open the
 * store again to see what reached the file. The content must be in place before makeModel, which
 * does the reading, and resetting mModel ends one session before the next is played. Log captures
 * and signal spies are set up just before the step they watch. Export and import work on separate
 * INI files.
 */
#include "locationfixture.h"

#include "core/common/apphelpers.h"
#include "core/values/sendratestream.h"

#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/programrun.h"
#include "ui/common/dialogs/exportsettingsdialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Looks for the text within single lines, so an expected part must not span two of them. It also
// serves the opposite check, that a secret appears nowhere in the log.
bool logged(const LogCapture& log, const std::string& part)
{
    for (const std::string& line : log.lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Gives -1 when the path cannot be examined, so a missing file fails a comparison with 0600
// instead of passing by chance. The mask drops the file type bits and keeps the permissions of
// owner, group and others.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Writes array entries 1..count under "locations" with the given size key (none when size < 0).
void storeEntries(QSettings& settings, int first, int last, int size)
{
    // Both bounds are included, and entries outside them are left as they are. The size is
    // independent of the range, which is how the tests build damage: 1, 4, 2 stores four entries
    // under a size that claims two. Entry 3 becomes entry3 at host3 with port 9003.
    for (int i = first; i <= last; ++i) {
        const QString prefix = QStringLiteral("locations/%1/").arg(i);
        settings.setValue(prefix + "name", QStringLiteral("entry%1").arg(i));
        settings.setValue(prefix + "address", QStringLiteral("host%1").arg(i));
        settings.setValue(prefix + "apiControlPort", 9000 + i);
        // A fresh id per entry, so that none is taken for a repetition of another.
        settings.setValue(prefix + "id", QUuid::createUuid());
    }
    if (size >= 0)
        settings.setValue("locations/size", size);
    // Puts the keys on disk at once, for the tests that go on to read or edit the file itself.
    settings.sync();
}

// A file that is missing or cannot be opened gives the same empty array as an empty one. Comparing
// with an empty QByteArray thus also holds for a file that was not created.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The content is on disk when this returns, since the file is closed on the way out. A failed
// assertion leaves just this helper, not the calling test, and requires the void return type.
void replaceFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

using EmptyStore = LocationModelFixture;

// In a home without a store the single row is Local. The first write must create the file and its
// folder for the owner alone, and leave no parked copy behind.
TEST_F(EmptyStore, LoadsLocalAndFirstWriteCreatesAPrivateStore)
{
    LogCapture log;
    LocationModel& model = makeModel();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(logged(log, "Locations store: loaded 0 location(s) of 0 stored entries, from 0 keys."));
    EXPECT_FALSE(model.keepsStoredList());

    auto settings = store();
    ASSERT_TRUE(model.writeSettings(*settings));
    // Destroying the settings object flushes it, so what follows examines the stored file.
    settings.reset();
    auto reread = store();
    EXPECT_TRUE(reread->childGroups().contains("local"));
    EXPECT_EQ(reread->value("locations/size").toInt(), 0);
    // Needed beside the check for 0, because toInt gives 0 for a missing key as well. A missing
    // size would count as damage at the next start.
    EXPECT_TRUE(reread->contains("locations/size"));
    EXPECT_FALSE(reread->childGroups().contains("locationsBackup"));
    EXPECT_EQ(modeOf(reread->fileName()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(reread->fileName()).absolutePath()), 0700);
}

// A list left empty is stored as its size alone; the next start reads it as empty, not as damaged.
TEST_F(EmptyStore, AStoredEmptyListIsReadAsEmptyAndTakesNewLocations)
{
    // The temporary returned by store() lives to the end of the statement and is flushed there, so
    // the next model finds the list on disk.
    ASSERT_TRUE(makeModel().writeSettings(*store()));
    LogCapture log;
    LocationModel& model = makeModel();
    EXPECT_FALSE(model.keepsStoredList());
    EXPECT_FALSE(logged(log, "PRESERVED"));
    model.appendLocation(remote("server", "127.0.0.7"));
    ASSERT_TRUE(model.writeSettings(*store()));
    // Local and the new server: the empty list did not block the write.
    EXPECT_EQ(makeModel().rowCount(), 2);
}

using StoreRoundTrip = LocationModelFixture;

TEST_F(StoreRoundTrip, EveryStoredFieldComesBack)
{
    Location written = remote("server", "example.org", 9100, "alice", "secret");
    written.mHostIdentity = QStringLiteral("-----BEGIN CERTIFICATE-----\nAAA\n-----END CERTIFICATE-----\n");
    written.mPreviousLinkAddress = QStringLiteral("velmorant://example.org/connect");
    written.mNavigation = "/data/in";
    written.mUseCustomSymlinkOptions = true;
    // Zero together with custom options switched on checks that a stored zero comes back as a
    // value and is not treated as absent.
    written.mSymlinkOptions = 0;
    written.mTransferFlags = 6;
    written.mTransport = QStringLiteral("tcp");
    {
        LocationModel& model = makeModel();
        model.appendLocation(written);
        // Row 0 is Local, whose settings are kept in a group of their own outside the list.
        // Changing it here covers that second path through the store, checked at the end.
        model.setData(model.index(0, LocationModel::AutoBandwidthColumn), false);
        model.setData(model.index(0, LocationModel::IncomingBandwidthColumn),
                      QVariant::fromValue(zx::velmorant::SendRate(80000)));
        ASSERT_TRUE(model.writeSettings(*store()));
        // Ends the first session, so the values compared below can come from the store and not
        // from the model that wrote them.
        mModel.reset();
    }
    LocationModel& model = makeModel();
    ASSERT_EQ(model.rowCount(), 2);
    const Location* read = model.findById(written.mId);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mName, written.mName);
    EXPECT_EQ(read->mApiControlPort, 9100);
    EXPECT_EQ(read->mLogin, written.mLogin);
    // Compared on its own, so the test does not depend on whether the comparison of logins covers
    // the password.
    EXPECT_EQ(read->mLogin.mPassword, written.mLogin.mPassword);
    EXPECT_EQ(read->mHostIdentity, written.mHostIdentity);
    EXPECT_TRUE(read->mVerifyHostIdentity);
    EXPECT_EQ(read->mPreviousLinkAddress, written.mPreviousLinkAddress);
    EXPECT_EQ(read->mNavigation, written.mNavigation);
    EXPECT_TRUE(read->mUseCustomSymlinkOptions);
    EXPECT_EQ(read->mSymlinkOptions, 0u);
    EXPECT_EQ(read->mTransferFlags, 6u);
    EXPECT_EQ(read->mTransport, QStringLiteral("tcp"));
    const Location* local = model.findById(Location::sLocalId);
    EXPECT_FALSE(local->mAutoBandwidth);
    EXPECT_EQ(local->mIncomingBandwidth.value, 80000);
}

// A store format that records the keys of every flush.
std::vector<QStringList>& recordedFlushes()
{
    // Shared by the format's functions and the test, as QSettings takes plain functions that
    // cannot carry a context. It grows with each flush, so a test must clear it before counting.
    static std::vector<QStringList> flushes;
    return flushes;
}

// An empty device is a store just created: it counts as a successful read of no keys. Without this
// early return the stream would run past the end and report an error.
bool readRecorded(QIODevice& device, QSettings::SettingsMap& map)
{
    if (device.atEnd())
        return true;
    QDataStream in(&device);
    in >> map;
    return in.status() == QDataStream::Ok;
}

// QSettings hands over the complete map each time it writes the file, so one recorded list of keys
// stands for one write and shows what was on disk after it.
bool writeRecorded(QIODevice& device, const QSettings::SettingsMap& map)
{
    recordedFlushes().push_back(map.keys());
    QDataStream out(&device);
    out << map;
    return out.status() == QDataStream::Ok;
}

bool holdsParkedCopy(const QStringList& keys)
{
    return std::any_of(keys.begin(), keys.end(), [](const QString& key) { return key.startsWith("locationsBackup/"); });
}

// When the file is replaced atomically, an interrupted write leaves the old store whole and no
// parked copy is needed. When it may be rewritten in place, the old list must be on disk under
// locationsBackup before the new one overwrites it.
TEST_F(StoreRoundTrip, OnlyAStoreWrittenInPlaceParksTheListFirst)
{
    // Static, so the format is registered once even if the test is repeated in one process;
    // QSettings has no way to take a registration back.
    static const QSettings::Format format = QSettings::registerFormat("recorded", readRecorded, writeRecorded);
    LocationModel& model = makeModel();
    model.appendLocation(remote("server", "127.0.0.7"));
    const QString path = mDir.filePath("recorded.store");
    // Gives the store a list first, since parking concerns the list that a write is about to
    // replace.
    ASSERT_TRUE(model.writeSettings(*std::make_unique<QSettings>(path, format)));

    for (const bool atomic : {true, false}) {
        SCOPED_TRACE(atomic ? "replaced atomically" : "written in place");
        recordedFlushes().clear();
        {
            QSettings settings(path, format);
            // Set before the write, which picks its way of saving by this setting.
            settings.setAtomicSyncRequired(atomic);
            ASSERT_TRUE(model.writeSettings(settings));
        }
        const std::vector<QStringList>& flushes = recordedFlushes();
        // Atomic: one flush with the new list. In place: two, the first holding the parked copy
        // and the last holding the list without it. The settings object is already destroyed here,
        // so its final flush is counted too.
        ASSERT_EQ(flushes.size(), atomic ? 1u : 2u);
        EXPECT_EQ(holdsParkedCopy(flushes.front()), !atomic);
        EXPECT_FALSE(holdsParkedCopy(flushes.back()));
        EXPECT_TRUE(flushes.back().contains("locations/1/name"));
    }
}

using SizeMismatch = LocationModelFixture;

// A size that claims too much hides nothing: entries 1 to 3 are read although it says 5, giving
// four rows with Local. Writing back loses no entry, so it is allowed and corrects the size to 3.
TEST_F(SizeMismatch, ReadsTheEntriesThatExistAndWritesThemBack)
{
    storeEntries(*store(), 1, 3, 5);
    LogCapture log;
    LocationModel& model = makeModel();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(logged(log, "'size' claims 5 entries but the highest stored entry is 3; reading the 3 that exist."));
    EXPECT_FALSE(model.keepsStoredList());
    ASSERT_TRUE(model.writeSettings(*store()));
    EXPECT_EQ(store()->value("locations/size").toInt(), 3);
}

using KeepStoredList = LocationModelFixture;

// The dangerous direction: the size says 2 while entries 3 and 4 exist as well. Two are read,
// giving three rows with Local, and a write of those would delete the other two. The model
// therefore holds back the list for the whole session.
TEST_F(KeepStoredList, HiddenEntriesSurviveEveryWrite)
{
    storeEntries(*store(), 1, 4, 2);
    LogCapture log;
    LocationModel& model = makeModel();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.keepsStoredList());
    EXPECT_TRUE(logged(log, "would be deleted by a write, so the stored list will be PRESERVED"));

    model.appendLocation(remote("new", "h"));
    // Local is changed along with the list to show that holding back the list does not hold back
    // Local's own group.
    model.setData(model.index(0, LocationModel::TransferFlagsColumn), 5u);
    model.writeSettings(*store());
    auto reread = store();
    EXPECT_EQ(reread->value("locations/4/name").toString(), QStringLiteral("entry4"));
    // Still the old size of 2: neither the appended Location nor a corrected count was written.
    EXPECT_EQ(reread->value("locations/size").toInt(), 2);
    EXPECT_EQ(reread->value("local/transferFlags").toUInt(), 5u);
    EXPECT_TRUE(logged(log, "NOT writing the location list"));
}

using DamagedStore = LocationModelFixture;

// Entries whose size key is lost are read all the same; the store is copied beside itself and
// the user told, and the dump of its keys withholds every secret.
TEST_F(DamagedStore, EntriesWithoutSizeAreRecoveredAndDumpedWithoutSecrets)
{
    {
        auto settings = store();
        storeEntries(*settings, 1, 2, -1);
        // The secrets are recognizable words, so the log can be searched for them whatever line
        // they might turn up in.
        settings->setValue("locations/1/loginPassword", QByteArray("blob"));
        // With a token login the user name is the token, and this entry's name repeats it. Both
        // must be withheld here, whereas the plain name of entry 1 is still printed.
        settings->setValue("locations/2/tokenAuth", true);
        settings->setValue("locations/2/loginUser", "QUAPRT.VINDEL.HOSBRAKUM");
        settings->setValue("locations/2/name", "QUAPRT.VINDEL.HOSBRAKUM@host");
        settings->setValue("locations/2/hostIdentity", "PEM");
    }
    // Created after the entries are stored, so it holds the lines of the read.
    LogCapture log;
    LocationModel& model = makeModel();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.keepsStoredList());
    EXPECT_TRUE(logged(log, "'size' is missing; reading the 2 entries present."));
    EXPECT_TRUE(logged(log, "  locations/2/loginUser = <withheld>"));
    EXPECT_TRUE(logged(log, "  locations/2/name = <withheld>"));
    EXPECT_TRUE(logged(log, "  locations/1/loginPassword = <withheld>"));
    EXPECT_TRUE(logged(log, "  locations/2/hostIdentity = <withheld>"));
    EXPECT_TRUE(logged(log, "  locations/1/name = 'entry1'"));
    // Searches the whole log for a fragment, which also catches a leak outside the lines expected
    // above.
    EXPECT_FALSE(logged(log, "QUAPRT"));
    EXPECT_FALSE(logged(log, "blob"));
    EXPECT_TRUE(QFile::exists(store()->fileName() + ".damaged"));

    // A name made from a link before names were masked shows the masked token only.
    EXPECT_EQ(model.index(2, LocationModel::NameColumn).data().toString(), QStringLiteral("********AKUM@host"));

    // As nothing was hidden from the model, the write is allowed and puts the lost size key back.
    ASSERT_TRUE(model.writeSettings(*store()));
    EXPECT_EQ(store()->value("locations/size").toInt(), 2);
    EXPECT_EQ(store()->value("locations/2/address").toString(), QStringLiteral("host2"));
}

// A store that lost its size key and two of its 50 entries' names (a file cut short, a bad
// sector): the 48 readable entries are read, a copy of the store as it was is kept beside it
// before the next write drops the rest, and the user learns both, with the file's name.
TEST_F(DamagedStore, ADamagedStoreKeepsWhatItCanAndACopyOfTheRest)
{
    storeEntries(*store(), 1, 50, 50);
    const QString path = store()->fileName();
    QByteArray content;
    {
        // The damage is done to the raw text, because QSettings would write a well-formed store
        // again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            // An entry's key stands at the start of its line with a backslash before the field, as
            // in 7\name=. Matching from the start leaves 17, 27, 37 and 47 alone, so exactly two
            // names and the size are lost.
            if (line.startsWith("size=") || line.startsWith("7\\name=") || line.startsWith("33\\name="))
                continue;
            content += line + '\n';
        }
    }
    {
        // A scope of its own closes the file, so the full content is there when the model reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    LocationModel& model = makeModel();
    EXPECT_EQ(model.rowCount(), 1 + 48);
    EXPECT_FALSE(model.keepsStoredList());
    const QString copy = path + ".damaged";
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte with the damaged text: the copy must be taken before the model
    // changes the store, or the remains of entries 7 and 33 would be gone from it as well.
    EXPECT_EQ(kept.readAll(), content);
    EXPECT_EQ(modeOf(copy), 0600);
    EXPECT_TRUE(model.storeProblem().contains(path)) << model.storeProblem().toStdString();
    EXPECT_TRUE(model.storeProblem().contains(copy));
    // Without the size, the highest entry number still present, 50, is the least the store can
    // have held.
    EXPECT_TRUE(model.storeProblem().contains("48 of at least 50 Locations")) << "the size is lost";

    model.appendLocation(remote("added later", "h"));
    ASSERT_TRUE(model.writeSettings(*store()));
    // The survivors are numbered anew without gaps, so the size equals the number of Locations.
    EXPECT_EQ(store()->value("locations/size").toInt(), 49) << "the recovered 48 and the new one";
    mModel.reset();
    EXPECT_EQ(makeModel().rowCount(), 1 + 49);
    // The repaired store is whole, and a later session must not repeat the report.
    EXPECT_TRUE(mModel->storeProblem().isEmpty());
}

// A file cut short loses the count of its Locations: the count its entries' numbers still show is
// told, not the survivors' own. The store as it was before an earlier write is kept where no later
// write replaces it, and the user learns where, so all of them can be got back.
TEST_F(DamagedStore, ACutStoreTellsWhatItHeldAndWhereTheLastWholeStoreIs)
{
    {
        LocationModel& model = makeModel();
        for (int i = 1; i <= 48; ++i)
            model.appendLocation(remote(QStringLiteral("entry%1").arg(i), QStringLiteral("host%1").arg(i)));
        // Two writes are needed: a store written once has no earlier state worth keeping, while
        // the second write finds one that already holds the 48 Locations.
        ASSERT_TRUE(model.writeSettings(*store()));
        ASSERT_TRUE(model.writeSettings(*store())); // at quit
        mModel.reset();
    }
    const QString path = store()->fileName();
    const QByteArray whole = fileContent(path);
    // Entries are stored in the order of their keys' text: 1, 10 to 19, 2, 20 to 29, 3, 30...
    const QByteArray cut = whole.left(whole.indexOf("\n32\\"));
    replaceFile(path, cut);

    LocationModel& model = makeModel();
    // In text order the part before entry 32 holds 1, 10 to 19, 2, 20 to 29, 3, 30 and 31, which
    // makes 1 + 10 + 1 + 10 + 1 + 2 = 25 entries. The highest number among them is 31, hence the
    // 25 of at least 31 in the message. The size key sorts after the numbers and is cut off too.
    EXPECT_EQ(model.rowCount(), 1 + 25);
    const QString problem = model.storeProblem();
    EXPECT_TRUE(problem.contains("25 of at least 31 Locations")) << problem.toStdString();
    // The whole copy gets a name of its own, apart from the copy of the damaged store, which keeps
    // the cut text.
    const QString restore = path + ".restore";
    EXPECT_TRUE(problem.contains(restore));
    EXPECT_EQ(QSettings(restore, QSettings::IniFormat).value("locations/size").toInt(), 48);
    EXPECT_EQ(modeOf(restore), 0600);
    EXPECT_EQ(fileContent(path + ".damaged"), cut);

    // Writes of this session and of the next ones, which read the store whole again, leave it.
    ASSERT_TRUE(model.writeSettings(*store()));
    // Repeated writes over two sessions would replace a copy that is renewed as the store is
    // written. The one promised to the user must outlast them and still count 48.
    for (int session = 0; session < 2; ++session) {
        mModel.reset();
        EXPECT_TRUE(makeModel().storeProblem().isEmpty());
        ASSERT_TRUE(mModel->writeSettings(*store()));
        ASSERT_TRUE(mModel->writeSettings(*store()));
    }
    mModel.reset();
    EXPECT_EQ(QSettings(restore, QSettings::IniFormat).value("locations/size").toInt(), 48);

    // Going back: the kept store put in place of the cut one.
    ASSERT_TRUE(QFile::remove(path));
    // QFile::copy refuses to overwrite, so the cut store has to be removed first.
    ASSERT_TRUE(QFile::copy(restore, path));
    EXPECT_EQ(makeModel().rowCount(), 1 + 48);
}

// The ways a store comes to be written for the first time: nothing of it is a way back, so no copy
// of it is kept, and a damage found later says so instead of naming a copy without the Locations.
TEST_F(DamagedStore, AStoreWrittenOnceKeepsNoCopyAndADamageNamesNone)
{
    const QString path = store()->fileName();
    // Each function produces a store written for the first time, and the loop then damages it the
    // same way. An assertion that fails inside one returns from that function alone.
    const std::vector<std::pair<const char*, std::function<void()>>> firstWrites = {
        {"the first Location saved in a fresh home",
         [&] {
             LocationModel& model = makeModel();
             model.appendLocation(remote("first", "h1"));
             ASSERT_TRUE(model.writeSettings(*store()));
         }},
        {"the first Location saved beside other settings",
         [&] {
             // The file already exists when the first Location is saved. What it held before has
             // no Locations, so it is no way back and must not be kept as one.
             store()->setValue("application/importLocationsPath", mDir.path());
             LocationModel& model = makeModel();
             model.appendLocation(remote("first", "h1"));
             ASSERT_TRUE(model.writeSettings(*store()));
         }},
        {"the demo's store writer",
         [&] {
             // The program runs in a home that is deleted when this function returns, so its files
             // have to be copied out before that.
             QTemporaryDir home;
             ASSERT_TRUE(home.isValid());
             // HOME and the XDG folders are pointed into the temporary home, which keeps the
             // program away from the user's own settings.
             const test_support::ProgramOutput writer = test_support::runProgram(
                 qEnvironmentVariable("VELMORANT_BIN_DIR").toStdString() + "/velmorant-demo-store",
                 {"--name", "Demo plain", "--address", "127.0.0.1", "--port", "9000", "--user", "demo"},
                 {{"HOME", home.path().toStdString()},
                  {"XDG_CONFIG_HOME", home.filePath("config").toStdString()},
                  {"XDG_DATA_HOME", home.filePath("data").toStdString()}},
                 30000, "demo-secret\n");
             ASSERT_EQ(writer.exitCode, 0) << writer.err;
             // Its store and whatever it left beside it, moved to where this test's store is.
             const QString written = home.filePath("config/Quorvel Inc./Velmorant.conf");
             ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
             // Copies kept by the program are brought along if there are any, so the check for
             // .whole below applies to this case as well.
             for (const QString& suffix : {QString(), QStringLiteral(".whole"), QStringLiteral(".whole.1")}) {
                 if (QFile::exists(written + suffix)) {
                     ASSERT_TRUE(QFile::copy(written + suffix, path + suffix));
                 }
             }
         }},
    };
    for (const auto& [name, firstWrite] : firstWrites) {
        SCOPED_TRACE(name);
        mTester.reset();
        mModel.reset();
        // Clears the store together with copies left by the previous case, such as .damaged, which
        // would otherwise distort the checks of the next one.
        for (const QString& file : QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files))
            QFile::remove(QFileInfo(path).absoluteDir().filePath(file));
        firstWrite();
        mTester.reset();
        mModel.reset();
        EXPECT_FALSE(QFile::exists(path + ".whole")) << fileContent(path + ".whole").size() << " bytes";

        // The store cut: its count of Locations lost.
        QByteArray cut;
        // Dropping the size lines is enough to make the store count as damaged while its one entry
        // stays readable.
        for (const QByteArray& line : fileContent(path).split('\n'))
            if (!line.startsWith("size="))
                cut += line + '\n';
        replaceFile(path, cut);
        const QString problem = makeModel().storeProblem();
        // Local and the recovered entry; mModel is the model just made.
        EXPECT_EQ(mModel->rowCount(), 2);
        // The user must be told plainly that there is no copy, and no .restore file may be named
        // or created.
        EXPECT_TRUE(problem.contains("There is no earlier whole copy of the store to go back to."))
            << problem.toStdString();
        EXPECT_FALSE(problem.contains(".restore")) << problem.toStdString();
        EXPECT_FALSE(QFile::exists(path + ".restore"));
    }
}

// A whole copy with fewer Locations than the damaged store still gave would lose those that are
// readable: the older copy is named instead, or none.
TEST_F(DamagedStore, ACopyWithFewerLocationsThanWereReadIsNotNamed)
{
    const QString path = store()->fileName();
    // Removes the old list before storing the new one, as entries beyond the new count would
    // otherwise stay. It returns the raw file, so that a store of a given length can be put in
    // place as text.
    auto storeWith = [&](int count) {
        store()->remove("locations");
        storeEntries(*store(), 1, count, count);
        return fileContent(path);
    };
    const QByteArray two = storeWith(2);
    const QByteArray five = storeWith(5);
    // Four readable entries without their size key. Four is thus the number a whole copy has to
    // reach to be offered.
    const QByteArray damaged = storeWith(4).replace("size=4\n", "");

    struct Case {
        const char* name;
        QByteArray newest;
        QByteArray older;
        QByteArray named; // empty: none
    };
    // The damaged store gives 4. A copy with 2 would lose two of them and is passed over, a copy
    // with 5 is taken, and the newer is preferred when it suffices: in the last case the newest
    // has 5 and the older just 2.
    for (const Case& c : {Case{"the older copy holds them", two, five, five},
                          Case{"neither holds them", two, two, QByteArray()},
                          Case{"the newest holds more", five, two, five}}) {
        SCOPED_TRACE(c.name);
        mTester.reset();
        mModel.reset();
        // Left from the previous case it would answer for this one.
        QFile::remove(path + ".restore");
        replaceFile(path + ".whole", c.newest);
        replaceFile(path + ".whole.1", c.older);
        replaceFile(path, damaged);
        const QString problem = makeModel().storeProblem();
        // The choice of a copy does not affect the read: the four entries load in each case.
        EXPECT_EQ(mModel->rowCount(), 1 + 4);
        EXPECT_EQ(problem.contains(path + ".restore"), !c.named.isEmpty()) << problem.toStdString();
        // When no copy is expected, this compares an absent file with an empty array, which are
        // equal by the way fileContent works.
        EXPECT_EQ(fileContent(path + ".restore"), c.named);
    }
}

// On a full disk a damaged store still tells what it can; a copy that cannot be written leaves no
// empty file behind to be taken for one.
TEST_F(DamagedStore, OnAFullDiskNoEmptyCopyIsLeft)
{
    storeEntries(*store(), 1, 2, -1);
    const QString path = store()->fileName();
    // Starts after the entries are stored, as that write still has to succeed.
    test_support::FullDisk full;
    LocationModel& model = makeModel();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.storeProblem().contains("No copy of it could be kept.")) << model.storeProblem().toStdString();
    // The store must be the sole file in its folder, so neither an empty .damaged copy nor a
    // leftover temporary file passes.
    EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

// A list that cannot be read at all is kept as it is; the user learns that changes are not saved.
TEST_F(DamagedStore, AnUnreadableListIsKeptAndTheUserToldNothingIsSaved)
{
    // Four entries under a size of 2, the case in which the model keeps the stored list.
    storeEntries(*store(), 1, 4, 2);
    LocationModel& model = makeModel();
    ASSERT_TRUE(model.keepsStoredList());
    EXPECT_TRUE(model.storeProblem().contains(store()->fileName()));
    EXPECT_TRUE(model.storeProblem().contains("Locations added or changed in this session are not saved"));
    // Set up after loading, so the single error counted below is the one raised by the write.
    QSignalSpy errors(&model, &LocationModel::statusError);
    model.appendLocation(remote("new", "h"));
    model.writeSettings(*store());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors[0][0].value<StatusMessage>().text.contains(store()->fileName()));
}

// A store in a place that cannot be written (a read-only folder, a full disk) loses the
// session's changes: the user is told so, with the file's name.
TEST_F(DamagedStore, AStoreThatCannotBeWrittenIsReported)
{
    // A plain file takes the place of the settings folder. No folder can be created beneath it,
    // which holds for root too, whom permission bits would not stop.
    QFile blocker(mDir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Affects settings objects created from here on, so it has to come before makeModel and
    // store().
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName());
    LocationModel& model = makeModel();
    EXPECT_TRUE(model.storeProblem().isEmpty()) << "nothing stored yet is no damage";
    QSignalSpy problems(&model, &LocationModel::storeProblemFound);
    model.appendLocation(remote("new", "h"));
    EXPECT_FALSE(model.writeSettings(*store()));
    // Reported once through storeProblemFound, so the user hears of it when the write fails and
    // not at the next start.
    ASSERT_EQ(problems.count(), 1);
    const QString text = problems[0][0].toString();
    EXPECT_TRUE(text.contains(store()->fileName())) << text.toStdString();
    EXPECT_TRUE(text.contains("not saved"));
}

// A store read whole that cannot be written is told as such, naming the file: no damage, no copy.
void expectToldItCannotBeWritten(const LocationModel& model, const QString& path)
{
    // Callers must have stored exactly two entries, which make three rows with Local.
    EXPECT_EQ(model.rowCount(), 3);
    const QString problem = model.storeProblem();
    EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
    EXPECT_TRUE(problem.contains("cannot be written"));
    // A store that can be read but not written must not be mistaken for a damaged one, or the user
    // would be told of losses that did not happen.
    EXPECT_FALSE(problem.contains("could not be read"));
    EXPECT_FALSE(QFile::exists(path + ".damaged"));
}

// A change that could not be written is tried again, and fails again, each time the store is
// opened; the read is whole all the same.
TEST_F(DamagedStore, AStoreOnAFullDiskIsToldItCannotBeWritten)
{
    storeEntries(*store(), 1, 2, 2);
    const QString path = store()->fileName();
    test_support::FullDisk full;
    // The change left unwritten. It has nothing to do with the list, so the failing status of the
    // store says nothing about whether the Locations were read whole.
    store()->setValue("application/exportLocationsPath", "/elsewhere");
    LocationModel& model = makeModel();
    expectToldItCannotBeWritten(model, path);
    QSignalSpy problems(&model, &LocationModel::storeProblemFound);
    // The later write fails as well and is reported by the signal, once.
    EXPECT_FALSE(model.writeSettings(*store()));
    ASSERT_EQ(problems.count(), 1);
    EXPECT_TRUE(problems[0][0].toString().contains("cannot be written")) << problems[0][0].toString().toStdString();
}

// The same expectation as on the full disk, reached through real folder permissions.
TEST_F(DamagedStore, AStoreInAReadOnlyFolderIsToldItCannotBeWritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    storeEntries(*store(), 1, 2, 2);
    const QString path = store()->fileName();
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Mode 0500 lets the owner read and enter the folder but not create files in it. It is set
    // back to 0700 at the end, so that the folder can be cleaned up.
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    store()->setValue("application/exportLocationsPath", "/elsewhere");
    expectToldItCannotBeWritten(makeModel(), path);
    ::chmod(folder.constData(), 0700);
}

using BackupRestore = LocationModelFixture;

// The state left when a write in place is interrupted: the parked copy is there and the list is
// not. The copy becomes the list, and its group is removed once it has served.
TEST_F(BackupRestore, AParkedCopyReplacesAnUnreadableList)
{
    {
        auto settings = store();
        settings->setValue("locationsBackup/1/name", "parked");
        settings->setValue("locationsBackup/1/address", "h");
        settings->setValue("locationsBackup/size", 1);
    }
    LogCapture log;
    LocationModel& model = makeModel();
    ASSERT_EQ(model.rowCount(), 2);
    // Row 0 is Local, so the restored entry is in row 1.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("parked"));
    EXPECT_TRUE(logged(log, "Restoring it over the stored list."));
    EXPECT_FALSE(store()->childGroups().contains("locationsBackup"));
}

// Two sessions. In the first the list itself is readable, so it wins and the outdated copy is
// dropped. In the second there is no list, and the copy holds nothing that could be loaded; it is
// neither restored nor deleted, as it may be the last trace of the user's data.
TEST_F(BackupRestore, ALoadedListDropsTheCopyAndAnEmptyCopyIsLeftAlone)
{
    {
        auto settings = store();
        storeEntries(*settings, 1, 1, 1);
        settings->setValue("locationsBackup/1/name", "parked");
        settings->setValue("locationsBackup/size", 1);
    }
    LocationModel& model = makeModel();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("entry1"));
    EXPECT_FALSE(store()->childGroups().contains("locationsBackup"));
    mModel.reset();

    {
        auto settings = store();
        settings->remove("locations");
        // Local is a reserved name that a list entry may not use, so this copy has no readable
        // Location. Its two keys are the name and the size.
        settings->setValue("locationsBackup/1/name", "Local");
        settings->setValue("locationsBackup/size", 1);
    }
    LogCapture log;
    makeModel();
    EXPECT_TRUE(logged(log, "holds 2 keys but no readable location"));
    EXPECT_TRUE(store()->childGroups().contains("locationsBackup"));
}

using StoredEntries = LocationModelFixture;

// Four entries of which two load: the first uses the reserved name, the second has an empty one,
// and the last two share an id. With Local that makes three rows.
TEST_F(StoredEntries, UnusableNamesRepeatedIdsAndMissingKeys)
{
    const QUuid shared = QUuid::createUuid();
    {
        auto settings = store();
        settings->setValue("locations/1/name", "Local");
        settings->setValue("locations/2/name", "");
        settings->setValue("locations/2/address", "x");
        settings->setValue("locations/3/name", "first");
        settings->setValue("locations/3/id", shared);
        settings->setValue("locations/4/name", "second");
        settings->setValue("locations/4/id", shared);
        settings->setValue("locations/size", 4);
    }
    LogCapture log;
    LocationModel& model = makeModel();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(logged(log, "entry 1 of 4 is named 'Local'; skipped."));
    EXPECT_TRUE(logged(log, "entry 2 of 4 has an empty name; skipped."));
    EXPECT_TRUE(logged(log, "repeats the id of a location already loaded"));
    EXPECT_TRUE(logged(log, "2 of 4 stored entries did not load and will not be written back."));
    // The first holder of an id keeps it, so lookups by that id stay unambiguous.
    EXPECT_EQ(model.findById(shared)->mName, QStringLiteral("first"));
    // The second entry was given a new id at loading, so it has to be asked from its row before it
    // can be looked up.
    const Location* second = model.findById(model.index(2, 0).data(LocationModel::IdRole).toUuid());
    EXPECT_NE(second->mId, shared);
    // Its port and folder were not stored, so these are the values used for missing keys.
    EXPECT_EQ(second->mApiControlPort, 0);
    EXPECT_EQ(second->mNavigation, boost::filesystem::path("/"));
    // A missing key keeps the identity check on.
    EXPECT_TRUE(second->mVerifyHostIdentity);
}

// Counting up to the stored size would take two billion steps. The time and the log must depend on
// the keys that exist, wherever their numbers lie.
TEST_F(StoredEntries, AHugeSizeReadsOnlyTheEntriesThatHaveKeysAndWarnsOnce)
{
    struct Case {
        int farEntry;
        QString farName;
        int rows;
    };
    // A far-off unnamed entry (what a fuzzer writes), a far-off real one, one at the very top.
    const Case cases[] = {{300000, QString(), 2}, {1999999999, QStringLiteral("far"), 3}, {2000000000, QString(), 2}};
    for (const Case& c : cases) {
        {
            auto settings = store();
            // Removes the far entry of the previous case, which would otherwise be read again.
            settings->clear();
            storeEntries(*settings, 1, 1, -1);
            settings->setValue(QStringLiteral("locations/%1/name").arg(c.farEntry), c.farName);
            // Equal to the highest entry number tried, so the three far entries lie within the
            // claimed size.
            settings->setValue("locations/size", 2000000000);
        }
        LogCapture log;
        LocationModel& model = makeModel();
        // Stops the test before a flood of lines, such as one per missing entry, is searched.
        ASSERT_LT(log.lines().size(), 30u) << c.farEntry;
        // Local and entry1 make two rows; the far entry adds a third where it has a name.
        EXPECT_EQ(model.rowCount(), c.rows) << c.farEntry;
        EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("entry1"));
        mModel.reset();
    }
}

// Three entries more than the 10000 that are read at most, with the first 500 left without a name.
TEST_F(StoredEntries, ManyUnusableEntriesAreSkippedWithAFewLinesAndTooManyAreNotAllRead)
{
    {
        auto settings = store();
        for (int i = 1; i <= 10003; ++i)
            settings->setValue(QStringLiteral("locations/%1/name").arg(i), i <= 500 ? QString() : QStringLiteral("e%1").arg(i));
        settings->setValue("locations/size", 10003);
    }
    LogCapture log;
    LocationModel& model = makeModel();
    // Of the 10000 problems found, 10 are listed one by one and the other 9990 are summed up in a
    // single line.
    EXPECT_LT(log.lines().size(), 300u);
    // 500 without a name, 9,500 without an id.
    EXPECT_TRUE(logged(log, "9990 more problems with stored entries were not listed one by one."));
    EXPECT_TRUE(logged(log, "10003 entries are stored; reading the first 10000."));
    // Local, plus 10000 entries read, less the 500 without a name: 9501 rows.
    EXPECT_EQ(model.rowCount(), 1 + 10000 - 500);
    // What was not read is not deleted by the next write.
    EXPECT_TRUE(model.keepsStoredList());
}

using StoreStatus = LocationModelFixture;

// Tells a store that cannot be accessed from one that is empty: the write is refused and reported
// once, where an empty store would simply be created.
TEST_F(StoreStatus, AnUnreadableStoreIsNotWrittenAndTheUserIsTold)
{
    auto settings = store();
    const QString path = settings->fileName();
    // Used just to learn the path; it is released before a folder is put there.
    settings.reset();
    ASSERT_TRUE(QDir().mkpath(path)); // the store's file is a folder: it can be neither read nor written
    LocationModel& model = makeModel();
    QSignalSpy errors(&model, &LocationModel::statusError);
    auto broken = store();
    EXPECT_FALSE(model.writeSettings(*broken));
    EXPECT_EQ(errors.count(), 1);
}

// Import and export files.
class ExportFiles : public LocationModelFixture {
protected:
    // The base class comes first, as makeModel builds on what it sets up. Tests that need other
    // stored content call makeModel again after storing it.
    void SetUp() override
    {
        LocationModelFixture::SetUp();
        ASSERT_TRUE(mExport.isValid());
        makeModel();
    }

    // Sorted by name, so that a test can compare the whole list.
    QStringList exported() const { return QDir(mExport.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir mExport;
};

// File names are built from the name and the address, and Local has the name alone. The password
// is left out unless the last argument asks for it, while the user name is exported either way.
TEST_F(ExportFiles, PasswordsOnlyOnRequestAndLocalWithoutCredentials)
{
    Location location = remote("server", "example.org", 9000, "alice", "secret");
    mModel->appendLocation(location);
    QSignalSpy messages(mModel.get(), &LocationModel::statusMessage);

    EXPECT_EQ(mModel->exportLocationsTo({Location::sLocalId, location.mId}, mExport.path(), false), 2);
    EXPECT_EQ(exported(), (QStringList{"velmorant-local.ini", "velmorant-server-example.org.ini"}));
    QSettings without(mExport.filePath("velmorant-server-example.org.ini"), QSettings::IniFormat);
    EXPECT_EQ(without.value("locations/size").toInt(), 1);
    EXPECT_EQ(without.value("locations/1/loginUser").toString(), QStringLiteral("alice"));
    EXPECT_FALSE(without.contains("locations/1/loginPassword"));
    QSettings local(mExport.filePath("velmorant-local.ini"), QSettings::IniFormat);
    // Joins the key names, so that a login field of any kind would be found in Local's file.
    EXPECT_FALSE(local.allKeys().join(",").contains("login"));
    EXPECT_EQ(modeOf(mExport.filePath("velmorant-local.ini")), 0600);
    EXPECT_EQ(messages.last().at(0).value<StatusMessage>().text, QStringLiteral("2 locations exported."));

    // Exporting the same Location again replaces its earlier file: the password is then found
    // under the same name as before.
    EXPECT_EQ(mModel->exportLocationsTo({location.mId}, mExport.path(), true), 1);
    QSettings with(mExport.filePath("velmorant-server-example.org.ini"), QSettings::IniFormat);
    EXPECT_EQ(PrivateString::decrypt(with.value("locations/1/loginPassword").toByteArray()), "secret");
    EXPECT_EQ(messages.last().at(0).value<StatusMessage>().text, QStringLiteral("One location exported."));
}

TEST_F(ExportFiles, StoredPasswordsMoveToTheOwnKeyWhileExportsKeepTheSharedOne)
{
    // Written before this user had a key of their own: under the key every build shares.
    const QByteArray old = PrivateString::encryptString("secret");
    {
        auto settings = store();
        storeEntries(*settings, 1, 1, 1);
        settings->setValue("locations/1/loginPassword", old);
    }
    // Switches encryption to the user's own key. It has to follow the encryptString call above,
    // whose result must still be under the shared key.
    ASSERT_TRUE(PrivateString::loadOrCreateKeyFile(mDir.filePath("own.key")));
    LocationModel& model = makeModel();
    const Location* entry = model.findById(model.index(1, 0).data(LocationModel::IdRole).toUuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mLogin.plainPassword(), "secret");
    ASSERT_TRUE(model.writeSettings(*store()));
    const QByteArray stored = store()->value("locations/1/loginPassword").toByteArray();
    // The stored form changed while the password did not: it was encrypted anew under the own key.
    EXPECT_NE(stored, old);
    EXPECT_EQ(PrivateString::decrypt(stored), "secret");
    ASSERT_EQ(model.exportLocationsTo({entry->mId}, mExport.path(), true), 1);
    // The new variable already hides the method of the same name within its own initializer, hence
    // this->.
    QSettings exported(mExport.filePath(this->exported().first()), QSettings::IniFormat);
    const QByteArray portable = exported.value("locations/1/loginPassword").toByteArray();

    // Another installation has only the shared key: the store's form is closed to it, the export's is not.
    PrivateString::useGeneratedKey();
    EXPECT_EQ(PrivateString::decrypt(portable), "secret");
    LogCapture log;
    // A password that cannot be decrypted gives an empty text.
    EXPECT_EQ(PrivateString::decrypt(stored), "");
}

TEST_F(ExportFiles, AStoreUnderTheSharedKeyIsRewrittenOnFirstReadWithItsTimesKept)
{
    const QByteArray old = PrivateString::encryptString("secret");
    // A fixed past time, so a time stamped by the rewrite would stand out. Changing the key is no
    // edit by the user and must not look like one.
    const QDateTime updated(QDate(2024, 3, 1), QTime(9, 30));
    {
        auto settings = store();
        storeEntries(*settings, 1, 1, 1);
        settings->setValue("locations/1/loginPassword", old);
        settings->setValue("locations/1/createTime", updated);
        settings->setValue("locations/1/updateTime", updated);
    }
    ASSERT_TRUE(PrivateString::loadOrCreateKeyFile(mDir.filePath("own.key")));
    LocationModel& model = makeModel();
    // Written by the read itself, not by a later change.
    const QByteArray stored = store()->value("locations/1/loginPassword").toByteArray();
    EXPECT_NE(stored, old);
    EXPECT_EQ(PrivateString::decrypt(stored), "secret");
    EXPECT_EQ(store()->value("locations/1/updateTime").toDateTime(), updated);
    EXPECT_EQ(model.index(1, LocationModel::UpdateTimeColumn).data(Qt::EditRole).toDateTime(), updated);

    // A store already in the own form is read without a write.
    const QByteArray before = fileContent(store()->fileName());
    mTester.reset();
    mModel.reset();
    makeModel();
    EXPECT_EQ(fileContent(store()->fileName()), before);
}

TEST_F(ExportFiles, ImportedPasswordsReachTheStoreUnderTheOwnKeyAtOnce)
{
    ASSERT_TRUE(PrivateString::loadOrCreateKeyFile(mDir.filePath("own.key")));
    LocationModel& model = makeModel();
    const QString path = mExport.filePath("imported.ini");
    {
        QSettings file(path, QSettings::IniFormat);
        // Created after the own key is loaded, so its password is under that key.
        const Location imported = remote("imported", "example.org");
        QVariantMap map;
        imported.toVariantMap(map, false);
        // Puts the password into the form an export carries, which another installation can read.
        map.insert("loginPassword", PrivateString::toSharedKey(imported.mLogin.mPassword));
        writeSettingsArray({map}, file, "locations", 0, 1);
    }
    QSettings file(path, QSettings::IniFormat);
    const QByteArray shared = file.value("locations/1/loginPassword").toByteArray();
    // Reading from a file other than the store is an import. The test does not call writeSettings,
    // so what it finds in the store was written by the import itself.
    model.readSettings(&file);
    const QByteArray stored = store()->value("locations/1/loginPassword").toByteArray();
    EXPECT_FALSE(stored.isEmpty());
    // Copying the file's bytes would leave the password under the key that every build shares.
    EXPECT_NE(stored, shared);
    EXPECT_EQ(PrivateString::decrypt(stored), "pw");
}

// The demo's store writer keeps passwords under the own key it makes, never the shared one.
TEST(DemoStoreWriter, WritesPasswordsUnderTheOwnKey)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const test_support::ProgramOutput writer = test_support::runProgram(
        qEnvironmentVariable("VELMORANT_BIN_DIR").toStdString() + "/velmorant-demo-store",
        {"--name", "Demo plain", "--address", "127.0.0.1", "--port", "9000", "--user", "demo"},
        {{"HOME", home.path().toStdString()},
         {"XDG_CONFIG_HOME", home.filePath("config").toStdString()},
         {"XDG_DATA_HOME", home.filePath("data").toStdString()}},
        30000, "demo-secret\n");
    ASSERT_EQ(writer.exitCode, 0) << writer.err;

    QSettings store(home.filePath("config/Quorvel Inc./Velmorant.conf"), QSettings::NativeFormat);
    const QByteArray stored = store.value("locations/1/loginPassword").toByteArray();
    ASSERT_FALSE(stored.isEmpty());
    {
        LogCapture quiet;
        EXPECT_EQ(PrivateString::decrypt(stored), "") << "not under the shared key";
    }
    // Replaces the key for the whole process, which is why the shared one is put back at the end;
    // later tests rely on it.
    ASSERT_TRUE(PrivateString::loadKeyFile(home.filePath("data/Brellow/privatestring.key")));
    EXPECT_EQ(PrivateString::decrypt(stored), "demo-secret");
    PrivateString::useGeneratedKey();
}

// An export leaves passwords out unless asked: imported back over the Location it came from, it
// changes what it carries and leaves the login able to log in, in the model and in the store.
TEST_F(ExportFiles, AnImportWithoutPasswordsKeepsTheStoredOnes)
{
    ASSERT_TRUE(PrivateString::loadOrCreateKeyFile(mDir.filePath("own.key")));
    const Location existing = remote("server", "example.org", 9000, "alice", "secret");
    mModel->appendLocation(existing);
    ASSERT_TRUE(mModel->writeSettings(*store()));
    ASSERT_EQ(mModel->exportLocationsTo({existing.mId}, mExport.path(), false), 1);
    QSettings file(mExport.filePath("velmorant-server-example.org.ini"), QSettings::IniFormat);
    ASSERT_FALSE(file.contains("locations/1/loginPassword"));
    // A changed port gives the import something to carry over, so a Location that was merely
    // ignored would fail the test.
    file.setValue("locations/1/apiControlPort", 9100);
    file.sync();

    QSignalSpy logins(mModel.get(), &LocationModel::loginChanged);
    EXPECT_EQ(mModel->readSettings(&file), 1);
    const Location* imported = mModel->findById(existing.mId);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->mApiControlPort, 9100);
    EXPECT_EQ(imported->mLogin.plainPassword(), "secret");
    // The login is the same before and after, so listeners must not be told of a change.
    EXPECT_EQ(logins.count(), 0);
    EXPECT_EQ(store()->value("locations/1/apiControlPort").toInt(), 9100) << "the import is stored at once";
    EXPECT_EQ(PrivateString::decrypt(store()->value("locations/1/loginPassword").toByteArray()), "secret");
}

// An import tells how many Locations it read, and which files gave none and why.
TEST_F(ExportFiles, AnImportTellsWhatItReadAndWhatFailed)
{
    const Location first = remote("first", "one.org");
    const Location second = remote("second", "two.org");
    mModel->appendLocation(first);
    mModel->appendLocation(second);
    ASSERT_EQ(mModel->exportLocationsTo({Location::sLocalId, first.mId, second.mId}, mExport.path(), false), 3);
    const QString local = mExport.filePath("velmorant-local.ini");
    const QString one = mExport.filePath("velmorant-first-one.org.ini");
    const QString two = mExport.filePath("velmorant-second-two.org.ini");
    const QString missing = mExport.filePath("missing.ini");
    // Three kinds of failure: a file that does not exist, a well-formed one without Locations, and
    // one whose section header is not closed, so that it cannot be parsed.
    const QString empty = mExport.filePath("empty.ini");
    const QString broken = mExport.filePath("broken.ini");
    replaceFile(empty, "[other]\nkey=1\n");
    replaceFile(broken, "[locations\n1\\name=x\n");

    struct Case {
        const char* name;
        QStringList files;
        bool error;
        QStringList parts;
    };
    const QString none = QStringLiteral("No Location was imported.");
    const QString unreadable = QStringLiteral("'%1' could not be read");
    const QString holdsNone = QStringLiteral("'%1' holds no Location");
    const Case cases[] = {
        {"all read", {one, two, local}, false, {"3 Locations imported."}},
        {"one read", {one}, false, {"One Location imported."}},
        {"one of three read",
         {missing, one, empty},
         true,
         {"One Location imported. Nothing was imported from 2 of 3 files: ", unreadable.arg(missing),
          holdsNone.arg(empty)}},
        {"none read", {broken, missing}, true, {none, "from 2 of 2 files", unreadable.arg(broken)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for the user's choice in the file dialog.
        mUi.setImportFiles(c.files);
        QSignalSpy messages(mModel.get(), &LocationModel::statusMessage);
        QSignalSpy errors(mModel.get(), &LocationModel::statusError);
        // True even when no file gave a Location, so the result has to be taken from the message.
        EXPECT_TRUE(mModel->importLocations());
        // One import gives one message: an error as soon as a single file failed, even if others
        // were read, and a plain status otherwise.
        QSignalSpy& told = c.error ? errors : messages;
        ASSERT_EQ(told.count(), 1);
        EXPECT_EQ((c.error ? messages : errors).count(), 0);
        const QString text = told.first().at(0).value<StatusMessage>().text;
        for (const QString& part : c.parts)
            EXPECT_TRUE(text.contains(part)) << text.toStdString() << " lacks " << part.toStdString();
    }
}

TEST_F(ExportFiles, NamesStayInsideTheFolderAndNeverOverwriteEachOther)
{
    // The slashes and dots would lead out of the folder if they were used as they are.
    const Location escaping = remote("../../evil/x", "a/b", 8886);
    // Both of these yield a-b-c once name and address are joined by a hyphen. The second gets _1
    // instead of overwriting the first.
    const Location clashA = remote("a-b", "c");
    const Location clashB = remote("a", "b-c");
    // The line break becomes an underscore, and without an address the name stands alone:
    // velmorant-bare_name.ini.
    const Location noAddress = remote("bare\nname", "");
    for (const Location& location : {escaping, clashA, clashB, noAddress})
        mModel->appendLocation(location);

    EXPECT_EQ(mModel->exportLocationsTo({escaping.mId, clashA.mId, clashB.mId, noAddress.mId}, mExport.path(), false),
              4);
    const QStringList files = exported();
    EXPECT_EQ(files.size(), 4);
    EXPECT_TRUE(files.contains("velmorant-a-b-c.ini"));
    EXPECT_TRUE(files.contains("velmorant-a-b-c_1.ini"));
    EXPECT_TRUE(files.contains("velmorant-bare_name.ini"));
    for (const QString& file : files)
        EXPECT_FALSE(file.contains("..")) << file.toStdString();
    // A slash left in a name could have created a subfolder.
    EXPECT_EQ(QDir(mExport.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

TEST_F(ExportFiles, FailuresAreReportedAndNotCounted)
{
    const Location location = remote("server", "h");
    mModel->appendLocation(location);
    QSignalSpy errors(mModel.get(), &LocationModel::statusError);
    // The missing folder is not created; the export reports it and counts nothing.
    EXPECT_EQ(mModel->exportLocationsTo({location.mId}, mExport.filePath("missing"), false), 0);
    EXPECT_EQ(errors.count(), 1);

    // A folder in the way of the file: the write fails.
    ASSERT_TRUE(QDir(mExport.path()).mkdir("velmorant-server-h.ini"));
    // Two ids, one blocked by the folder and one unknown, add a single error between them.
    EXPECT_EQ(mModel->exportLocationsTo({location.mId, QUuid::createUuid()}, mExport.path(), false), 0);
    EXPECT_EQ(errors.count(), 2);
}

TEST_F(ExportFiles, ExportAsksForTheFolderAndRemembersIt)
{
    const Location location = remote("server", "h");
    mModel->appendLocation(location);
    // The dialog starts from this remembered folder, so it can be accepted without input.
    store()->setValue("application/exportLocationsPath", mExport.path());
    // Queued before the export, which blocks in the dialog until it is closed. The timer fires
    // from the dialog's event loop, finds it among the open windows and presses OK.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<ExportSettingsDialog*>(widget))
                dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        }
    });
    mModel->exportLocations({location.mId});
    EXPECT_EQ(exported(), QStringList{"velmorant-server-h.ini"});
    EXPECT_EQ(store()->value("application/exportLocationsPath").toString(), mExport.path());
}

TEST_F(ExportFiles, ImportReplacesFullMatchesAndRenamesNameClashes)
{
    Location existing = remote("server", "example.org", 9000, "alice", "old");
    mModel->appendLocation(existing);
    // Shares the name with the existing Location but not the address or the user, so it is a
    // different one and must be added under a new name.
    Location sameName = remote("server", "other.org", 9000, "bob", "");
    Location exact = existing;
    // With a new id the match has to come from name, address and user. The existing Location keeps
    // its own id, by which it is found below.
    exact.mId = QUuid::createUuid();
    exact.mApiControlPort = 9100;
    exact.mLogin.mPassword = PrivateString::encryptString("new");
    exact.mVerifyHostIdentity = false;
    Location local = Location::makeLocal();
    local.mNavigation = "/imported";
    local.mTransport = QStringLiteral("tcp");

    for (const Location& location : {sameName, exact}) {
        QSettings file(mExport.filePath(location.mAddress + ".ini"), QSettings::IniFormat);
        QVariantMap map;
        location.toVariantMap(map, false);
        writeSettingsArray({map}, file, "locations", 0, 1);
    }
    {
        QSettings file(mExport.filePath("local.ini"), QSettings::IniFormat);
        QVariantMap map;
        local.toVariantMap(map, false);
        // Local is stored as a plain group and not as an entry of the list, so its file takes
        // another path through the import.
        writeSettingsGroup(map, file, "local");
    }
    for (const char* name : {"other.org.ini", "example.org.ini", "local.ini"}) {
        QSettings file(mExport.filePath(name), QSettings::IniFormat);
        mModel->readSettings(&file);
    }
    // Local, the replaced server and the renamed newcomer: neither the full match nor Local adds a
    // row.
    ASSERT_EQ(mModel->rowCount(), 3);
    const Location* replaced = mModel->findById(existing.mId);
    EXPECT_EQ(replaced->mApiControlPort, 9100);
    EXPECT_EQ(replaced->mLogin.plainPassword(), "new");
    EXPECT_FALSE(replaced->mVerifyHostIdentity);
    EXPECT_EQ(mModel->data(mModel->index(2, 0)).toString(), QStringLiteral("server_1"));
    EXPECT_EQ(mModel->findById(Location::sLocalId)->mNavigation, boost::filesystem::path("/imported"));
    EXPECT_EQ(mModel->findById(Location::sLocalId)->mTransport, QStringLiteral("tcp"));
}

} // namespace
