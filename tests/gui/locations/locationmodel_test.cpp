/*
 * Checks the location model, its sorting proxy and the name validator without any view. Most tests
 * build the model through the fixture, append locations after the built-in Local row and follow
 * the change signals with spies or recording lambdas. Questions that would open a dialog go to the
 * fixture's scripted user interface, where a test sets the answers. Model and proxy register
 * themselves in static singletons, so only one of each may exist at a time; the last model tests
 * cover what happens when that rule or the presence of the Local row is broken.
 */
#include "locationfixture.h"

#include "core/locations/locationnamevalidatorx.h"
#include "core/locations/locationproxymodel.h"
#include "core/values/sendratestream.h"
#include "support/logcapture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vector>

namespace {

using Model = LocationModelFixture;

// Local has no login of its own: the cell shows a dash, and the edit role gives an invalid value,
// so an editor has nothing to start from.
TEST_F(Model, StartsWithTheLocalLocationOnly)
{
    LocationModel& model = makeModel();
    EXPECT_EQ(LocationModel::instance(), &model);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 16);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Local"));
    EXPECT_EQ(model.data(model.index(0, 0), LocationModel::IdRole).toUuid(), Location::sLocalId);
    EXPECT_EQ(model.data(model.index(0, LocationModel::LoginColumn)).toString(), QString(QChar(0x2014)));
    EXPECT_FALSE(model.data(model.index(0, LocationModel::LoginColumn), Qt::EditRole).isValid());
    EXPECT_EQ(model.data(model.index(0, LocationModel::ServerVersionColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("The embedded server has not reported its version yet."));
    // Row 1 does not exist, so index() gives an invalid index, and data() has to answer that with
    // an invalid value.
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid());
}

// Covers texts made for display, which differ from the stored values: "tcp" is shown as "TCP", and
// a token login as a check mark, so that the token itself never appears in the cell.
TEST_F(Model, HeadersAndDisplayValues)
{
    LocationModel& model = makeModel();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // Column 8 has no title but still counts as a column, so the numbers of the columns after it
    // include it.
    EXPECT_EQ(model.headerData(8, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(model.headerData(15, Qt::Horizontal).toString(), QStringLiteral("Transport"));
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());

    Location token = remote("token", "h");
    token.mLogin = LoginCredentials(true, "abc", "", {});
    token.mTransport = QStringLiteral("tcp");
    model.appendLocation(token);
    EXPECT_EQ(model.data(model.index(1, LocationModel::LoginColumn)).toString(), QString(QChar(0x2713)));
    EXPECT_EQ(model.data(model.index(1, LocationModel::TransportColumn)).toString(), QStringLiteral("TCP"));
    EXPECT_EQ(model.data(model.index(1, LocationModel::ServerVersionColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("Not connected. This location's server version is read from the server itself when the "
                             "client connects to it."));
    // Reporting a version replaces the "Not connected" tooltip with version, build and API
    // version, while the cell shows the version alone.
    model.setServerVersion(token.mId, QStringLiteral("1.2"), 0);
    EXPECT_EQ(model.data(model.index(1, LocationModel::ServerVersionColumn), Qt::ToolTipRole).toString(),
              QStringLiteral("Server 1.2, build dev, API version 0"));
    EXPECT_EQ(model.data(model.index(1, LocationModel::ServerVersionColumn)).toString(), QStringLiteral("1.2"));
    EXPECT_FALSE(model.data(model.index(1, LocationModel::AutoBandwidthColumn), Qt::EditRole).toBool());
}

// A false result from setData() covers several cases: a name another row has, the value already
// there, an incomplete login, a column that cannot be set and an index outside the model.
TEST_F(Model, SetDataRefusesWhatDoesNotChange)
{
    LocationModel& model = makeModel();
    model.appendLocation(remote("a", "h1"));
    model.appendLocation(remote("b", "h2", 8886, "bob", ""));
    QSignalSpy names(&model, &LocationModel::nameChanged);
    QSignalSpy logins(&model, &LocationModel::loginChanged);

    // Row 2 is already called "b", and names are unique. The next line offers row 1 its own name,
    // which is no change.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("b")));
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("a")));
    EXPECT_EQ(names.count(), 0);

    // An incomplete login replaced by another incomplete one is not taken.
    const QVariant incomplete = QVariant::fromValue(LoginCredentials(false, "carol", "", {}));
    // Row 2 was added without a password, so its login is incomplete too. The user stays "bob" and
    // loginChanged is not sent; the one signal counted below belongs to the complete login.
    EXPECT_FALSE(model.setData(model.index(2, LocationModel::LoginColumn), incomplete));
    EXPECT_EQ(model.findById(model.index(2, 0).data(LocationModel::IdRole).toUuid())->mLogin.mUser, "bob");
    const QVariant complete = QVariant::fromValue(LoginCredentials(false, "carol", "", PrivateString::encryptString("x")));
    EXPECT_TRUE(model.setData(model.index(2, LocationModel::LoginColumn), complete));
    EXPECT_EQ(logins.count(), 1);

    // The update time is stored but counts as no change.
    QSignalSpy changed(&model, &LocationModel::locationChanged);
    const QDateTime when(QDate(2020, 1, 2), QTime(3, 4, 5));
    // Here false does not mean refused: the time is stored, as the next line shows, but
    // locationChanged is not sent. Code that sets this column cannot use the result to tell
    // whether it worked.
    EXPECT_FALSE(model.setData(model.index(1, LocationModel::UpdateTimeColumn), when));
    EXPECT_EQ(model.data(model.index(1, LocationModel::UpdateTimeColumn)).toDateTime(), when);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(model.setData(model.index(1, LocationModel::ServerVersionColumn), "x"));
    EXPECT_FALSE(model.setData(model.index(9, 0), "x"));
}

// One accepted edit gives two dataChanged signals, first for the edited cell and then for the
// update time, which the model sets itself.
TEST_F(Model, AcceptedChangeStampsAndNotifiesCellThenUpdateTime)
{
    LocationModel& model = makeModel();
    Location location = remote("a", "h1");
    location.mTransport = QStringLiteral("tcp");
    model.appendLocation(location);
    // An old time makes the automatic stamp visible: any later year proves it. It is set before
    // the spies exist, so its own dataChanged is not counted.
    model.setData(model.index(1, LocationModel::UpdateTimeColumn), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));

    QSignalSpy transports(&model, &LocationModel::transportChanged);
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    // The row holds "tcp", and upper-case "TCP" is not taken as the same value: the row changes to
    // udp, which is what the signal below carries.
    EXPECT_TRUE(model.setData(model.index(1, LocationModel::TransportColumn), QStringLiteral("TCP")));
    ASSERT_EQ(transports.count(), 1);
    EXPECT_EQ(transports.at(0).at(1).toString(), QStringLiteral("udp"));
    ASSERT_EQ(cells.count(), 2);
    EXPECT_EQ(cells.at(0).at(0).toModelIndex().column(), LocationModel::TransportColumn);
    EXPECT_EQ(cells.at(1).at(0).toModelIndex().column(), LocationModel::UpdateTimeColumn);
    EXPECT_GT(model.data(model.index(1, LocationModel::UpdateTimeColumn)).toDateTime().date().year(), 2000);

    // "udp" in other letters is still udp: nothing changes.
    EXPECT_FALSE(model.setData(model.index(1, LocationModel::TransportColumn), QStringLiteral("UDP")));
}

// All ids are announced while their rows still exist, then the rows go, and only then is each
// deletion reported. A listener to locationAboutToBeDeleted can therefore still look up every
// location in the batch.
TEST_F(Model, RemoveRowsAnnouncesEveryIdBeforeAndAfter)
{
    LocationModel& model = makeModel();
    std::vector<Location::ID> ids;
    for (int i = 1; i <= 4; ++i) {
        model.appendLocation(remote(QStringLiteral("l%1").arg(i), "h"));
        ids.push_back(model.index(i, 0).data(LocationModel::IdRole).toUuid());
    }
    // Removing no rows is refused. So is a range past the end: the model has rows 0 to 4, and
    // three rows from 3 would need row 5. Nothing is removed in part.
    EXPECT_FALSE(model.removeRows(1, 0));
    EXPECT_FALSE(model.removeRows(3, 3));

    std::vector<QString> events;
    QObject::connect(&model, &LocationModel::locationAboutToBeDeleted, [&](Location::ID) { events.push_back("about"); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { events.push_back("removed"); });
    QObject::connect(&model, &LocationModel::locationDeleted, [&](Location::ID) { events.push_back("deleted"); });
    EXPECT_TRUE(model.removeRows(2, 2));
    // Two "removed" entries mean that the rows go one at a time, each with its own rowsRemoved,
    // and not as one range.
    EXPECT_EQ(events, (std::vector<QString>{"about", "about", "removed", "removed", "deleted", "deleted"}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.indexById(ids[0], 0).row(), 1);
    // Rows 2 and 3 are gone, so the fourth location moves from row 4 to row 2. Its id still finds
    // it.
    EXPECT_EQ(model.indexById(ids[3], 0).row(), 2);
    EXPECT_EQ(model.findById(ids[1]), nullptr);
}

TEST_F(Model, LookupsMatchingAndTemporaryLocations)
{
    LocationModel& model = makeModel();
    model.appendLocation(remote("a", "host", 9000, "alice"));
    model.appendLocation(remote("b", "host", 9000, "bob"));

    Location pasted = remote("x", "host", 9000, "");
    ASSERT_NE(model.findMatching(pasted), nullptr);
    EXPECT_EQ(model.findMatching(pasted)->mName, QStringLiteral("a"));
    pasted.mLogin.mUser = "bob";
    // Both rows share host and port, so the user decides: "bob" picks row b. The port has to match
    // as well, so 9001 finds nothing.
    EXPECT_EQ(model.findMatching(pasted)->mName, QStringLiteral("b"));
    pasted.mApiControlPort = 9001;
    EXPECT_EQ(model.findMatching(pasted), nullptr);

    // Name, address and user have to agree together. "alice" does exist at this address, but under
    // the name "a".
    EXPECT_TRUE(model.findIndexByNameAddressUser("b", "host", "bob").isValid());
    EXPECT_FALSE(model.findIndexByNameAddressUser("b", "host", "alice").isValid());
    EXPECT_EQ(model.locationNames(), (std::set<QString>{"Local", "a", "b"}));

    // A temporary location can be found by id but is not a row: the count stays at Local, a and b,
    // and views do not show it.
    Location temporary = remote("t", "host");
    temporary.mTransient = true;
    model.addTemporaryLocation(temporary);
    EXPECT_NE(model.findById(temporary.mId), nullptr);
    EXPECT_EQ(model.rowCount(), 3);
    Location copy;
    // Static, so callers need no model reference. They get a copy, which later changes to the
    // model do not affect, and false for an unknown id.
    EXPECT_TRUE(LocationModel::copyById(temporary.mId, copy));
    EXPECT_EQ(copy.mName, QStringLiteral("t"));
    EXPECT_FALSE(LocationModel::copyById(QUuid::createUuid(), copy));
}

// The location to replace is found by its id, which the local copy still shares with the appended
// row. Fields are compared one by one, so the unchanged name and port send nothing.
TEST_F(Model, ReplaceLocationFiresOnlyTheFieldsThatChange)
{
    LocationModel& model = makeModel();
    Location location = remote("a", "host");
    model.appendLocation(location);
    QSignalSpy addresses(&model, &LocationModel::addressChanged);
    QSignalSpy names(&model, &LocationModel::nameChanged);
    QSignalSpy ports(&model, &LocationModel::apiControlPortChanged);
    QSignalSpy navigation(&model, &LocationModel::navigationChanged);

    location.mAddress = QStringLiteral("other");
    location.mNavigation = "/data";
    location.mTransferFilesIndividually = true;
    model.replaceLocation(location);
    EXPECT_EQ(addresses.count(), 1);
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(ports.count(), 0);
    EXPECT_EQ(navigation.count(), 1);
    // Has no spy here; this only shows that the flag is carried over with the rest.
    EXPECT_TRUE(model.findById(location.mId)->mTransferFilesIndividually);
}

// Follows the two ways a link can take. A complete login goes straight to the identity question
// and is then added; one that lacks a password goes to the editor, and the editor's result
// decides.
TEST_F(Model, LinkLocationsAreAddedOrEdited)
{
    LocationModel& model = makeModel();
    QSignalSpy selections(&model, &LocationModel::selectPanelLocation);
    QSignalSpy warnings(&model, &LocationModel::statusWarning);
    // A complete link login skips the editor, so its server's identity is confirmed first.
    int identityQuestions = 0;
    // The callback gets the location by reference, and what it writes there is kept: the identity
    // set here is found on the stored location below.
    mUi.setIdentityAnswer([&](Location& location) {
        ++identityQuestions;
        location.mHostIdentity = QStringLiteral("pinned");
        return true;
    });

    Location token = remote("token@host", "host");
    token.mLogin = LoginCredentials(true, "abcdef.ghij.klmnopq", "", {});
    EXPECT_TRUE(model.addLocationFromLink(token, false));
    EXPECT_EQ(identityQuestions, 1);
    EXPECT_EQ(model.findById(token.mId)->mHostIdentity, QStringLiteral("pinned"));
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_EQ(selections.count(), 1);
    EXPECT_TRUE(selections.at(0).at(3).toBool());

    Location emptyToken = remote("t", "host");
    emptyToken.mLogin = LoginCredentials(true, "", "", {});
    EXPECT_FALSE(model.addLocationFromLink(emptyToken, false));

    // A login without a password goes through the editor; cancelling it adds nothing.
    int editorRuns = 0;
    // Returns 0, a cancel, on the first run and 1 on the second. The result is filled in both
    // times, so the first link fails because of the return value alone.
    mUi.setEditor([&](const Location& location, const QString&, Location* result, int) {
        ++editorRuns;
        *result = location;
        result->mLogin.mPassword = PrivateString::encryptString("typed");
        return editorRuns == 1 ? 0 : 1;
    });
    const Location needsLogin = remote("needs", "host2", 8886, "bob", "");
    EXPECT_FALSE(model.addLocationFromLink(needsLogin, false));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.at(0).at(0).value<StatusMessage>().text, QStringLiteral("'needs' requires user name and password"));
    // The same location with the same id is offered again. The cancelled attempt left nothing
    // behind, so it can now be added as the third row.
    EXPECT_TRUE(model.addLocationFromLink(needsLogin, false));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.findById(needsLogin.mId)->mLogin.isComplete());
    EXPECT_EQ(identityQuestions, 1) << "the editor checks the identity itself";
}

// The scripted editor writes its arguments into the address, so "edited-a-1" shows that it was
// given the current name "a" and 1 for editing an existing location.
TEST_F(Model, EditorOperationsStoreTheirResult)
{
    LocationModel& model = makeModel();
    const Location location = remote("a", "host");
    model.appendLocation(location);
    mUi.setEditor([](const Location& given, const QString& currentName, Location* result, int editing) {
        *result = given;
        result->mAddress = QStringLiteral("edited-%1-%2").arg(currentName).arg(editing);
        return 1;
    });
    EXPECT_TRUE(model.editLocation(location.mId));
    EXPECT_EQ(model.findById(location.mId)->mAddress, QStringLiteral("edited-a-1"));
    EXPECT_FALSE(model.editLocation(QUuid::createUuid()));
    // Read through a separate settings object, so the edit has reached the store and not just the
    // model. Entry 1 is the first remote location, because arrays count from 1 and Local is not
    // among them.
    EXPECT_EQ(store()->value("locations/1/address").toString(), QStringLiteral("edited-a-1"));

    // With no editor set, a new location cannot be confirmed, so none is added.
    mUi.setEditor({});
    EXPECT_FALSE(model.newLocation());
    EXPECT_EQ(model.rowCount(), 2);
}

// Local stays on top whatever the column or direction. The other rows are named and numbered so
// that sorting by text would give a different order from sorting by value.
TEST_F(Model, ProxyKeepsLocalFirstAndSortsByValue)
{
    LocationModel& model = makeModel();
    LocationProxyModel proxy;
    EXPECT_EQ(LocationProxyModel::sSingleton, &proxy);
    // Checks the proxy's own signals and indexes during the appends, edits and sorts below. It is
    // declared after the proxy, so it is destroyed first.
    const QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Location nine = remote("zeta", "h", 9);
    Location ten = remote("alpha", "h", 10);
    Location big = remote("mid", "h", 8000);
    nine.mUpdateTime = QDateTime(QDate(2021, 1, 1), QTime(0, 0));
    model.appendLocation(nine);
    model.appendLocation(ten);
    model.appendLocation(big);
    // Ten sorts before nine as text, but times compare as times.
    model.setData(model.index(1, LocationModel::UpdateTimeColumn), QDateTime(QDate(2021, 1, 10), QTime(0, 0)));
    model.setData(model.index(2, LocationModel::UpdateTimeColumn), QDateTime(QDate(2021, 1, 9), QTime(0, 0)));
    model.setData(model.index(3, LocationModel::UpdateTimeColumn), QDateTime(QDate(2021, 1, 11), QTime(0, 0)));

    // Reads the names through the proxy, so the result is the order a view would show.
    const auto names = [&] {
        std::vector<QString> order;
        for (int r = 0; r < proxy.rowCount(); ++r)
            order.push_back(proxy.index(r, 0).data().toString());
        return order;
    };
    proxy.sort(LocationModel::PortColumn, Qt::AscendingOrder);
    // The ports are 9, 10 and 8000. Sorted as text they would come out as 10, 8000, 9, with alpha
    // first and zeta last.
    EXPECT_EQ(names(), (std::vector<QString>{"Local", "zeta", "alpha", "mid"}));
    proxy.sort(LocationModel::PortColumn, Qt::DescendingOrder);
    EXPECT_EQ(names(), (std::vector<QString>{"Local", "mid", "alpha", "zeta"}));
    proxy.sort(LocationModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(names(), (std::vector<QString>{"Local", "alpha", "mid", "zeta"}));
    proxy.sort(LocationModel::UpdateTimeColumn, Qt::AscendingOrder);
    // Alpha has 9 January, zeta 10 January and mid 11 January.
    EXPECT_EQ(names(), (std::vector<QString>{"Local", "alpha", "zeta", "mid"}));

    // Rates compare as their text: "100.0 Mbit/s" before "50.0 Mbit/s".
    model.setData(model.index(3, LocationModel::IncomingBandwidthColumn),
                  QVariant::fromValue(zx::velmorant::SendRate(100000)));
    proxy.sort(LocationModel::IncomingBandwidthColumn, Qt::AscendingOrder);
    // Position 0 is Local, so position 1 is the first row that the sort really placed.
    EXPECT_EQ(names().at(1), QStringLiteral("mid"));
}

// Asking for the model before it exists, and a model left without its Local row, are programming
// errors that are reported in every build.
TEST_F(Model, InstanceBeforeCreationAndAnEmptyModelAreReported)
{
    // Capturing starts before the first call, because these assertions are logged and the program
    // goes on: instance() returns null and the test can read the entry.
    LogCapture log;
    // Holds only if the previous test's model cleared the singleton when it was destroyed.
    ASSERT_EQ(LocationModel::sSingleton, nullptr);
    EXPECT_EQ(LocationModel::instance(), nullptr);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Assert);
    EXPECT_NE(log.entries()[0].text.find("ASSERTION FAILED (locationmodel.cpp"), std::string::npos);
    EXPECT_NE(log.entries()[0].text.find("LocationModel::instance before the model was created"), std::string::npos);

    LocationModel& model = makeModel();
    // The model itself lets row 0 go; keeping Local from being deleted is left to the list view.
    // This is how the test gets an empty model.
    ASSERT_TRUE(model.removeRows(0, 1));
    // Empties the capture, so that the single entry expected below can only come from
    // readSettings().
    log.take();
    QSettings nothing(mDir.filePath("nothing.ini"), QSettings::IniFormat);
    // The ini file does not exist, so there are no locations to read and the list is still empty
    // when the model checks it.
    model.readSettings(&nothing);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Assert);
    EXPECT_NE(log.entries()[0].text.find("!mLocations.empty()"), std::string::npos) << log.entries()[0].text;
}

// A second model, or a second proxy, ends the process with the assertion's line.
TEST(LocationModelDeathTest, ASecondModelOrProxyIsFatal)
{
    // This style starts the test program again for each death check instead of only forking it,
    // which matters when the process may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process. The fixture is not used here, so the lambda sets up its own
    // settings folder and its own log.
    const auto second = [](bool proxy) {
        LogSettings settings;
        // EXPECT_DEATH matches its pattern against what the child writes to stderr, so the log has
        // to go there.
        settings.stream = stderr;
        installLogSettings(settings);
        QTemporaryDir folder;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        LocationModel model;
        if (proxy) {
            // The first proxy is allowed and only the second ends the process, so the model has to
            // exist by then without an assertion of its own.
            LocationProxyModel first;
            LocationProxyModel again;
        } else {
            LocationModel again;
        }
    };
    // The pattern takes any line number, so moving code within the source file does not break the
    // test.
    EXPECT_DEATH(second(false), "ASSERTION FAILED \\(locationmodel.cpp, line [0-9]+\\): !sSingleton");
    EXPECT_DEATH(second(true), "ASSERTION FAILED \\(locationproxymodel.cpp, line [0-9]+\\): !sSingleton");
}

// Invalid makes a line edit refuse the input, while Intermediate lets it stand until it is
// corrected. So only a leading space is Invalid; trailing space and a taken name are states a user
// passes through while typing, and each has its signal for a hint.
TEST(LocationNameValidatorX, Rules)
{
    LocationNameValidatorX validator({"Local", "taken"}, "mine");
    QSignalSpy empty(&validator, &LocationNameValidatorX::empty);
    QSignalSpy trailing(&validator, &LocationNameValidatorX::trailingSpace);
    QSignalSpy collision(&validator, &LocationNameValidatorX::collision);
    int position = 0;

    QString text;
    EXPECT_EQ(validator.validate(text, position), QValidator::Intermediate);
    EXPECT_EQ(empty.count(), 1);
    text = " lead";
    EXPECT_EQ(validator.validate(text, position), QValidator::Invalid);
    // A tab at the end counts as trailing space too.
    text = "trail\t";
    EXPECT_EQ(validator.validate(text, position), QValidator::Intermediate);
    EXPECT_EQ(trailing.count(), 1);
    text = "taken";
    EXPECT_EQ(validator.validate(text, position), QValidator::Intermediate);
    EXPECT_EQ(collision.count(), 1);
    text = "mine";
    EXPECT_EQ(validator.validate(text, position), QValidator::Acceptable);

    for (int start : {0, 3, 8}) {
        text = "two  words";
        position = start;
        // A run of spaces becomes one no-break space in the caller's text. Here the text shrinks
        // from 10 to 9 characters, and a cursor at 8, before the "d", has to move to 7 to stay
        // before the same letter.
        EXPECT_EQ(validator.validate(text, position), QValidator::Acceptable);
        EXPECT_EQ(text, QStringLiteral("two") + QChar(0x00A0) + QStringLiteral("words"));
        EXPECT_EQ(position, start - 1);
    }
    // One signal of each kind in the whole test: the leading space, the accepted names and the
    // replaced spaces sent none.
    EXPECT_EQ(empty.count() + trailing.count() + collision.count(), 3);
}

} // namespace
