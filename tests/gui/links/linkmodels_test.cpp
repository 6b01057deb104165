// The link lists' pieces without a server: the two models and their cells, the filter, the copied
// texts, the connection hash, the time limit of an update and the expiry colours.
#include "core/links/connectionhash.h"
#include "core/links/downloadlinksmodel.h"
#include "core/links/linkcelltext.h"
#include "core/links/linkcopytext.h"
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "core/links/linktimelimit.h"
#include "core/links/uploadlinksmodel.h"
#include "core/locations/location.h"
#include "core/values/privatestring.h"

#include "linkrows.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

namespace {

using links_test::link;
using links_test::Links;
using links_test::nowUs;

// One day in microseconds, the unit of the link times. The ull suffix keeps the product in 64
// bits: 86,400,000,000 does not fit into 32.
constexpr uint64_t kDayUs = 86400ull * 1000000;

// The models have two levels: groups are the top rows, and links are the children of a group's
// first column.
QModelIndex cell(const QAbstractItemModel& model, int group, int row, int column)
{
    return model.index(row, column, model.index(group, 0));
}

// A role without data yields an invalid QVariant, whose string is empty, so an empty result stands
// both for no value and for an empty one.
QString text(const QAbstractItemModel& model, int group, int row, int column, int role = Qt::DisplayRole)
{
    return cell(model, group, row, column).data(role).toString();
}

TEST(LinkModels, GroupsArriveWholeOnTopAndPassTheModelTester)
{
    DownloadLinksModel downloads;
    UploadLinksModel folders;
    // The testers are attached while the models are still empty, so they follow each insertion and
    // removal through the model's signals. In Fatal mode an inconsistency ends the test program at
    // once. They are declared after the models and so are destroyed before them.
    QAbstractItemModelTester downloadTester(&downloads, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester folderTester(&folders, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(downloads.columnCount(), 12);
    EXPECT_EQ(folders.columnCount(), 14);
    EXPECT_EQ(downloads.headerData(11, Qt::Horizontal).toString(), "Description");
    EXPECT_EQ(folders.headerData(12, Qt::Horizontal).toString(), "Shared Folder");
    EXPECT_EQ(folders.headerData(1, Qt::Horizontal).toString(), " ");

    const Location::ID first = QUuid::createUuid();
    downloads.insertGroup({"First", first, "host:9000", 70},
                          {link("AAAAAAA-BBBB-CCCCCCC"), link("DDDDDDD-EEEE-FFFFFFF")});
    // New groups go on top: after this call "Second" is row 0 and "First" has moved down to row 1,
    // while the links within a group keep the order they were given.
    downloads.insertGroup({"Second", QUuid::createUuid(), "other", 33}, {link("GGGGGGG-HHHH-IIIIIII")});
    ASSERT_EQ(downloads.rowCount(), 2);
    EXPECT_EQ(downloads.index(0, 0).data().toString(), "Second");
    const QModelIndex group = downloads.index(1, 0);
    EXPECT_EQ(group.data(LocationIdRole).value<Location::ID>(), first);
    EXPECT_EQ(group.data(HostAddressRole).toString(), "host:9000");
    EXPECT_EQ(group.data(ApiVersionRole).toInt(), 70);
    // A group row carries the server's values, a link row those of its link. A group therefore has
    // no link value, and the location cell of a link stays empty.
    EXPECT_FALSE(group.data(LinkValueRole).isValid());
    ASSERT_EQ(downloads.rowCount(group), 2);
    EXPECT_EQ(text(downloads, 1, 1, TokenColumn, LinkValueRole), "DDDDDDD-EEEE-FFFFFFF");
    EXPECT_TRUE(text(downloads, 1, 0, LocationColumn).isEmpty());

    folders.insertGroup({"First", first, "host", 70}, {link("AAAAAAA-BBBB-CCCCCCC", LinkType::SharedFolder)});
    downloads.removeAllRows();
    EXPECT_EQ(downloads.rowCount(), 0);
}

TEST(LinkModels, DownloadCellsShowTheirValues)
{
    DownloadLinksModel model;
    auto plain = link("AAAAAAA-BBBB-CCCCCCC");
    plain->totalSize = 1536;
    plain->totalFiles = 3;
    plain->downloadCount = 2;
    plain->description = "drafts";
    // An address stored with the link takes precedence over the address of its group: the host
    // role of this row gives "files.example.test" and not "host".
    plain->userData["linkAddress"] = "files.example.test";
    plain->webLinkId = "7f3a";
    auto used = link("DDDDDDD-EEEE-FFFFFFF");
    // Two downloads against a limit of two make the link unusable although its expiry lies three
    // days ahead; one exhausted condition is enough.
    used->downloadLimit = 2;
    used->downloadCount = 2;
    used->passwordRequired = true;
    used->expiryTime = nowUs() + 3 * kDayUs;
    model.insertGroup({"Server", QUuid::createUuid(), "host", 70}, {plain, used});

    struct Case {
        int row;
        int column;
        QString shown;
    };
    // The rows show how unset values look: no passphrase and no expiry give an empty cell, while
    // no download limit gives a dash. A limit that is set appears as its number.
    const Case cases[] = {
        {0, ValidColumn, "\u2713"},        {1, ValidColumn, "\u2715"},
        {0, PassphraseColumn, ""},         {1, PassphraseColumn, "\u2713"},
        {0, ExpiryColumn, ""},             {0, DownloadLinksModel::DownloadsColumn, "2"},
        {0, DownloadLinksModel::LimitColumn, "-"}, {1, DownloadLinksModel::LimitColumn, "2"},
        {0, DownloadLinksModel::FileCountColumn, "3"}, {0, DownloadLinksModel::SizeColumn, "1.50 K"},
        {0, DownloadLinksModel::DescriptionColumn, "drafts"}, {0, OwnerColumn, "alice"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(model, 0, c.row, c.column), c.shown) << c.row << "/" << c.column;
    EXPECT_FALSE(text(model, 0, 1, ExpiryColumn).isEmpty());
    // Creation time is in microseconds and Qt wants milliseconds, hence the division by 1000. The
    // expected text is made with the system locale, so the check holds on machines with other
    // language settings.
    EXPECT_EQ(text(model, 0, 0, CreatedColumn),
              QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(qint64(plain->creationTime / 1000)),
                                         QLocale::LongFormat));
    // The value role gives the number behind the text, 1536 and not "1.50 K", so code that needs
    // the size does not have to parse the cell.
    EXPECT_EQ(cell(model, 0, 0, DownloadLinksModel::SizeColumn).data(LinkValueRole).toULongLong(), 1536u);
    EXPECT_EQ(text(model, 0, 0, TokenColumn, HostAddressRole), "files.example.test");
    EXPECT_EQ(text(model, 0, 0, TokenColumn, WebLinkIdRole), "7f3a");
    EXPECT_TRUE(text(model, 0, 0, ValidColumn, Qt::ToolTipRole).contains("This link can be used."));
    EXPECT_TRUE(text(model, 0, 1, ValidColumn, Qt::ToolTipRole).contains("has expired or has reached"));
    EXPECT_EQ(cell(model, 0, 0, DownloadLinksModel::SizeColumn).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST(LinkModels, SharedFolderPermissionCellsShowTheirMasks)
{
    UploadLinksModel model;
    auto folder = link("AAAAAAA-BBBB-CCCCCCC", LinkType::SharedFolder);
    // Upload (bit 62) and every download bit but bit 27.
    folder->permissions = 0x40000003f01fffffull;
    folder->path = "/data/in";
    model.insertGroup({"Server", QUuid::createUuid(), "host", 70}, {folder});
    EXPECT_EQ(text(model, 0, 0, UploadLinksModel::UploadColumn), "\u2713");
    // A single bit that is not set turns the whole download cell to a cross; the other three
    // permissions have what they need and show a tick.
    EXPECT_EQ(text(model, 0, 0, UploadLinksModel::DownloadColumn), "\u2715");
    EXPECT_EQ(text(model, 0, 0, UploadLinksModel::FileChangeColumn), "\u2713");
    EXPECT_EQ(text(model, 0, 0, UploadLinksModel::AutomationColumn), "\u2713");
    EXPECT_EQ(text(model, 0, 0, UploadLinksModel::SharedFolderColumn), "/data/in");
    // Walks the permission columns by number, so they have to stay next to each other in the enum,
    // from UploadColumn to AutomationColumn. The tick hides which bit is absent; the tooltip and
    // the role give the full mask.
    for (int column = UploadLinksModel::UploadColumn; column <= UploadLinksModel::AutomationColumn; ++column) {
        EXPECT_EQ(text(model, 0, 0, column, Qt::ToolTipRole), "Permissions mask: 40000003f01fffff");
        EXPECT_EQ(cell(model, 0, 0, column).data(PermissionsRole).toULongLong(), folder->permissions);
    }
    EXPECT_TRUE(text(model, 0, 0, UploadLinksModel::SharedFolderColumn, Qt::ToolTipRole).isEmpty());
}

TEST(LinksFilter, KeepsGroupsByNameAndLinksByToken)
{
    DownloadLinksModel model;
    LinksFilter filter;
    filter.setSourceModel(&model);
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The three groups cover the three outcomes for "harb". The first matches by name and keeps
    // both links, though neither token contains the text. Berlin stays because of one token and
    // loses its other link. Paris has no match and disappears. Matching ignores case.
    model.insertGroup({"Harbour Office", QUuid::createUuid(), "a", 70},
                      {link("QUAPRTV-DELH-BRAKUMX"), link("ZORTLEM-FIKA-NOPQRST")});
    model.insertGroup({"Berlin", QUuid::createUuid(), "b", 70},
                      {link("HARBOUR-AAAA-BBBBBBB"), link("CCCCCCC-DDDD-EEEEEEE")});
    model.insertGroup({"Paris", QUuid::createUuid(), "c", 70}, {link("FFFFFFF-GGGG-HHHHHHH")});

    EXPECT_TRUE(filter.setFilterText("harb"));
    // The return value tells whether the text changed, so setting the same text again gives false.
    EXPECT_FALSE(filter.setFilterText("harb"));
    ASSERT_EQ(filter.rowCount(), 2);
    // The groups are recognised by name and not by position, so this test does not fix the order
    // in which the filter puts them.
    for (int row = 0; row < 2; ++row) {
        const QModelIndex group = filter.index(row, 0);
        if (group.data().toString() == "Harbour Office") {
            EXPECT_EQ(filter.rowCount(group), 2);
        } else {
            EXPECT_EQ(group.data().toString(), "Berlin");
            ASSERT_EQ(filter.rowCount(group), 1);
            EXPECT_EQ(filter.index(0, TokenColumn, group).data(LinkValueRole).toString(), "HARBOUR-AAAA-BBBBBBB");
        }
    }
    // Owners and descriptions are never searched.
    filter.setFilterText("alice");
    // The rows made by the helper belong to "alice", as the owner cell in an earlier test shows,
    // so a search through owners would have kept groups here.
    EXPECT_EQ(filter.rowCount(), 0);
    filter.setFilterText(QString());
    EXPECT_EQ(filter.rowCount(), 3);
}

TEST(LinkCopyText, CopiesTheSelectedLinksAsApplicationLinks)
{
    DownloadLinksModel model;
    auto own = link("CCCCCCCC-DDDD-EEEEEEEE");
    own->userData["linkAddress"] = "files.example.test";
    model.insertGroup({"Server", QUuid::createUuid(), "host:9000", 70},
                      {link("AAAAAAAA-BBBB-CCCCCCCC"), link("BBBBBBBB-CCCC-DDDDDDDD"), link("DDDDDDDD-EEEE-FFFFFFFF"),
                       own, link("")});
    // The selection is built as a view with whole rows selected would give it: one index for each
    // of the 12 columns of a link, row after row, with the group itself at the end.
    const QModelIndex group = model.index(0, 0);
    QModelIndexList selected;
    for (int row = 0; row < model.rowCount(group); ++row) {
        for (int column = 0; column < model.columnCount(); ++column)
            selected.append(model.index(row, column, group));
    }
    selected.append(group);
    // The first 36 indexes are three rows of 12 cells. Each link must appear once, in the order of
    // the rows, and not once for every selected cell.
    EXPECT_EQ(copiedLinksText(selected.mid(0, 3 * 12), LinkType::DownloadLink),
              "velmorant://host:9000/download?token=AAAAAAAA-BBBB-CCCCCCCC, "
              "velmorant://host:9000/download?token=BBBBBBBB-CCCC-DDDDDDDD, "
              "velmorant://host:9000/download?token=DDDDDDDD-EEEE-FFFFFFFF");
    // The link's own address wins; a link without a token is left out.
    EXPECT_EQ(copiedLinksText(selected.mid(3 * 12), LinkType::SharedFolder),
              "velmorant://files.example.test/open?token=CCCCCCCC-DDDD-EEEEEEEE");
}

TEST(ConnectionHash, OneValuePerAddressPortAndUser)
{
    Location base;
    base.mName = "A";
    base.mAddress = "files.example.test";
    base.mApiControlPort = 8886;
    base.mLogin = LoginCredentials(false, "alice", "", PrivateString::encryptString("one"));
    // Id, name, password and pinned host identity all change while address, port and user stay, so
    // none of the four may enter the hash.
    Location same = base;
    same.mId = QUuid::createUuid();
    same.mName = "B";
    same.mLogin.mPassword = PrivateString::encryptString("two");
    same.mHostIdentity = "pinned";
    EXPECT_EQ(connectionHash(base), connectionHash(same));

    // Each of these copies differs from the base in a single field, so a field left out of the
    // hash makes exactly one comparison fail.
    Location otherPort = base;
    otherPort.mApiControlPort = 8887;
    Location otherUser = base;
    otherUser.mLogin.mUser = "bob";
    Location otherAddress = base;
    otherAddress.mAddress = "files2.example.test";
    for (const Location* other : {&otherPort, &otherUser, &otherAddress})
        EXPECT_NE(connectionHash(base), connectionHash(*other));
}

TEST(LinkTimeLimit, CountsFromTheCreationWithinWhatTheFieldHolds)
{
    // Both times are in microseconds, while the limit is in whole seconds and has 32 bits. The
    // result is kept between 1 and 4294967295: half a second would divide down to 0, and
    // 4294967296 seconds would wrap to 0. The last row ties latestLinkExpiryUs() to the same upper
    // end.
    const uint64_t created = 1700000000ull * 1000000;
    struct Case {
        uint64_t expiry;
        uint32_t seconds;
    };
    const Case cases[] = {
        {created + 86400ull * 1000000, 86400},
        {created, 1},                          // at the creation: ends at once, not never
        {created + 500000, 1},                 // less than a second
        {created - 86400ull * 1000000, 1},     // before the creation is not a day after it
        {created + 4294967295ull * 1000000, 4294967295u},
        {created + 4294967296ull * 1000000, 4294967295u}, // would wrap to 0
        {latestLinkExpiryUs(created), 4294967295u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkTimeLimitSeconds(c.expiry, created), c.seconds) << c.expiry;
}

TEST(LinkCells, ExpiryColoursByWhatIsLeft)
{
    // The time is read once and passed in, so the row that expires exactly now does not depend on
    // how long the test runs.
    const uint64_t now = nowUs();
    struct Case {
        uint64_t expiry;
        const char* colour;
    };
    // An expiry of 0 means none and has no colour. Three days left gives the warning and eight
    // days does not, so the threshold lies between them. The moment of expiry itself already
    // counts as expired.
    const Case cases[] = {
        {0, nullptr},
        {now + 8 * kDayUs, nullptr},
        {now + 3 * kDayUs, "status_warn"},
        {now, "status_error"},
        {now - kDayUs, "status_error"},
    };
    for (const Case& c : cases) {
        const char* colour = linkcell::expiryColourName(c.expiry, now);
        // A null pointer means no colour. It is turned into an empty string because std::string
        // must not be built from null, and comparing the bare pointers would compare addresses and
        // not text.
        EXPECT_EQ(colour ? std::string(colour) : std::string(), c.colour ? std::string(c.colour) : std::string());
    }
}

} // namespace
