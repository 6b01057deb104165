/*
 * Checks a table model that sets the source and destination listings of a transfer side by side,
 * along with the manifest. A test adds rows to the three lists in the fixture, hands them over
 * with apply() and reads single cells by column and role. Two comparisons are kept apart: the
 * Result column weighs the two sides against each other, while ChangedRole weighs each side
 * against the manifest. The roles also separate what is shown, sorted and exported for the same
 * cell.
 */
#include "core/diagnostics/fileshashlistmodel.h"

#include "widgets/theme/themecolors.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QPalette>

#include <cstdint>
#include <optional>

namespace {

using zx::velmorant::FileListing;

// The default time is the same instant as the default of item(), which is 1,000,000 times larger
// because the manifest counts in microseconds.
FileListing listing(const std::string& hash, uint64_t size, int64_t mtime = 1700000000)
{
    FileListing result;
    FileListing::Entry entry;
    entry.hash = hash;
    entry.size = size;
    entry.mtime = mtime;
    result.files.push_back(entry);
    return result;
}

// A listing without entries, for a path that was answered but has no file. std::nullopt in the
// cases below means that the listing itself is lacking.
FileListing absent()
{
    return FileListing{};
}

// The ull suffix keeps the multiplication in 64 bits; the product, 1.7 quadrillion, does not fit
// in 32.
monitor::ManifestItem item(uint64_t size = 10, uint64_t mtimeUs = 1700000000ull * 1000000)
{
    monitor::ManifestItem result;
    result.srcPath = QStringLiteral("/src/a.bin");
    result.destPath = QStringLiteral("/dst/a.bin");
    result.fileSize = size;
    result.modificationTime = mtimeUs;
    return result;
}

// The order of the members matters: tester takes the address of model, so model is declared before
// it and destroyed after it.
struct Fixture {
    monitor::ManifestFilesRef manifest = std::make_shared<std::vector<monitor::ManifestItem>>();
    FileListingsRef source = std::make_shared<std::vector<FileListing>>();
    FileListingsRef destination = std::make_shared<std::vector<FileListing>>();
    FilesHashListModel model;
    // Fatal mode ends the process as soon as the model breaks one of Qt's rules for item models.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // A side given as nullopt adds nothing to its list, so a listing added later would take that
    // position. Use nullopt for the last row only.
    void add(const monitor::ManifestItem& manifestItem, std::optional<FileListing> src, std::optional<FileListing> dst)
    {
        manifest->push_back(manifestItem);
        if (src)
            source->push_back(*src);
        if (dst)
            destination->push_back(*dst);
    }
    // Call this after the last add(): the model is not told about entries pushed later.
    void apply() { model.setLists(manifest, source, destination); }
    QVariant at(int column, int role = Qt::DisplayRole, int row = 0) const
    {
        return model.index(row, column).data(role);
    }
};

// One expected outcome. The status word is compared with both SortRole and ExportRole, the display
// text with the shown symbol.
struct RowCase {
    const char* name;
    std::optional<FileListing> source;
    std::optional<FileListing> destination;
    const char* display;
    const char* status;
    const char* colour; // nullptr: no palette
};

TEST(FilesHashListModel, ComparesEachRowBySizeAndChecksum)
{
    // Both size and checksum must agree: equal checksums with sizes 10 and 11 are a mismatch, and
    // so are "abc" and "ABC". Two empty checksums prove nothing and count as a mismatch as well. A
    // side without a file outranks these and reads "file missing".
    const RowCase cases[] = {
        {"identical", listing("abc", 10), listing("abc", 10), "=", "match", nullptr},
        {"checksum differs", listing("abc", 10), listing("abd", 10), "\u2260", "mismatch", "accent_4"},
        {"checksum differs in case only", listing("abc", 10), listing("ABC", 10), "\u2260", "mismatch", "accent_4"},
        {"size differs", listing("abc", 10), listing("abc", 11), "\u2260", "mismatch", "accent_4"},
        {"no checksum on either side", listing("", 10), listing("", 10), "\u2260", "mismatch", "accent_4"},
        {"no checksum on the destination", listing("abc", 10), listing("", 10), "\u2260", "mismatch", "accent_4"},
        {"destination entry absent", listing("abc", 10), absent(), "\u2260", "file missing", "accent_3"},
        {"source entry absent", absent(), listing("abc", 10), "\u2260", "file missing", "accent_3"},
        {"server returned fewer listings", listing("abc", 10), std::nullopt, "\u2260", "file missing", "accent_3"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the row under test at index 0.
        Fixture f;
        f.add(item(), c.source, c.destination);
        f.apply();
        ASSERT_EQ(f.model.rowCount(), 1);
        EXPECT_EQ(f.at(FilesHashListModel::Result).toString(), QString::fromUtf8(c.display));
        EXPECT_EQ(f.at(FilesHashListModel::Result, FilesHashListModel::SortRole).toString(), c.status);
        EXPECT_EQ(f.at(FilesHashListModel::Result, FilesHashListModel::ExportRole).toString(), c.status);
        // A colour is expected for every row that does not match, so its absence stands for a
        // match here.
        EXPECT_EQ(allRowsMatch(&f.model), c.colour == nullptr);
        const QVariant palette = f.at(FilesHashListModel::Result, FilesHashListModel::PaletteRole);
        if (!c.colour) {
            EXPECT_FALSE(palette.isValid());
            continue;
        }
        const QPalette p = palette.value<QPalette>();
        // HighlightedText is included so that a selected row keeps its status colour.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::HighlightedText})
            EXPECT_EQ(p.color(role), AppTheme::color(c.colour));
    }
}

TEST(FilesHashListModel, AbsentSideKeepsItsPathAndLeavesItsValuesEmpty)
{
    Fixture f;
    // A seven-digit size makes the grouped display differ from the raw number in locales that
    // group digits.
    f.add(item(1234567), listing("abc", 1234567), std::nullopt);
    f.apply();
    // The path comes from the manifest, which knows it even when the destination has no listing.
    EXPECT_EQ(f.at(FilesHashListModel::DestinationFile).toString(), "/dst/a.bin");
    for (int column : {FilesHashListModel::DestinationModified, FilesHashListModel::DestinationSize,
                       FilesHashListModel::DestinationChecksum}) {
        EXPECT_TRUE(f.at(column).toString().isEmpty()) << column;
        EXPECT_TRUE(f.at(column, FilesHashListModel::ExportRole).toString().isEmpty()) << column;
    }
    // Shown grouped, exported raw.
    EXPECT_EQ(f.at(FilesHashListModel::SourceSize).toString(), QLocale().toString(1234567ull));
    EXPECT_EQ(f.at(FilesHashListModel::SourceSize, FilesHashListModel::ExportRole).toString(), "1234567");
    EXPECT_EQ(f.at(FilesHashListModel::SourceSize, FilesHashListModel::SortRole).toULongLong(), 1234567ull);
}

TEST(FilesHashListModel, MissingChecksumIsExplained)
{
    Fixture f;
    f.add(item(), listing("", 10), listing("", 10));
    f.apply();
    // The status alone reads "mismatch", as it does for differing checksums; the tooltip tells the
    // two apart.
    EXPECT_EQ(f.at(FilesHashListModel::Result, Qt::ToolTipRole).toString(), "checksum not available");
}

TEST(FilesHashListModel, MarksValuesChangedAfterTheTransferStarted)
{
    Fixture f;
    // Row 0: the source grew after the manifest was made and got a new time.
    f.add(item(10, 1700000000ull * 1000000), listing("abc", 12, 1700000500), listing("abc", 12, 1700000600));
    // Row 1: the manifest does not record size or time.
    f.add(item(UINT64_MAX, UINT64_MAX), listing("abc", 12), listing("abc", 12));
    f.apply();

    // The manifest says 10 bytes and both sides have 12, so both sizes are marked even though the
    // sides agree with each other.
    EXPECT_TRUE(f.at(FilesHashListModel::SourceSize, FilesHashListModel::ChangedRole).toBool());
    EXPECT_TRUE(f.at(FilesHashListModel::DestinationSize, FilesHashListModel::ChangedRole).toBool());
    EXPECT_TRUE(f.at(FilesHashListModel::SourceModified, FilesHashListModel::ChangedRole).toBool());
    EXPECT_TRUE(f.at(FilesHashListModel::SourceSize, Qt::DecorationRole).isValid());
    EXPECT_FALSE(f.at(FilesHashListModel::SourceChecksum, Qt::DecorationRole).isValid());
    // The expected text is built with the same locale-aware placeholders, giving "12 (expected
    // 10)".
    EXPECT_EQ(f.at(FilesHashListModel::SourceSize, Qt::ToolTipRole).toString(),
              QStringLiteral("%L1 (expected %L2)").arg(12).arg(10));
    // Just a fragment is compared, which leaves the date format open.
    EXPECT_TRUE(f.at(FilesHashListModel::SourceModified, Qt::ToolTipRole).toString().contains("(expected "));
    // The status depends only on the two sides.
    EXPECT_EQ(f.at(FilesHashListModel::Result, FilesHashListModel::SortRole).toString(), "match");

    // UINT64_MAX stands for a value that was not recorded, so 12 must not count as a change from
    // it.
    for (int column = 0; column < FilesHashListModel::ColumnCount; ++column)
        EXPECT_FALSE(f.at(column, FilesHashListModel::ChangedRole, 1).toBool()) << column;
    // One changed value in one row is enough here, while the matching of both rows is unaffected
    // by it.
    EXPECT_TRUE(anyValueChanged(&f.model));
    EXPECT_TRUE(allRowsMatch(&f.model));
}

TEST(FilesHashListModel, EmptyModelAndHeaders)
{
    Fixture f;
    EXPECT_EQ(f.model.rowCount(), 0);
    EXPECT_EQ(f.model.columnCount(), 9);
    // With no rows there is nothing that differs, so an empty model counts as all matching. Code
    // that needs a verdict has to look at the number of rows as well.
    EXPECT_TRUE(allRowsMatch(&f.model));
    EXPECT_FALSE(anyValueChanged(&f.model));
    f.apply();
    EXPECT_EQ(f.model.rowCount(), 0);

    // Column 4 is Result, between four source and four destination columns. Its heading is blank
    // on screen but named in the export.
    EXPECT_TRUE(f.model.headerData(4, Qt::Horizontal).toString().isEmpty());
    EXPECT_EQ(f.model.headerData(4, Qt::Horizontal, FilesHashListModel::ExportRole).toString(), "Result");
    EXPECT_EQ(f.model.headerData(5, Qt::Horizontal, FilesHashListModel::ExportRole).toString(), "Destination File");
    EXPECT_FALSE(f.model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(f.model.index(0, 0).isValid());
    // Column 9 is one past the last of the nine columns.
    EXPECT_FALSE(f.model.index(0, 9, QModelIndex()).isValid());
}

TEST(FilesHashListModel, AlignmentAndElideByColumn)
{
    Fixture f;
    f.add(item(), listing("abc", 10), listing("abc", 10));
    f.apply();
    const auto alignment = [&](int column) {
        // The mask drops the vertical part, so just the horizontal alignment is compared.
        return f.at(column, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(FilesHashListModel::Result), Qt::AlignHCenter);
    EXPECT_EQ(alignment(FilesHashListModel::DestinationSize), Qt::AlignRight);
    EXPECT_EQ(alignment(FilesHashListModel::SourceFile), Qt::AlignLeft);
    // Cutting a number on the left keeps its last digits in view; cutting a path in the middle
    // keeps its beginning and the file name.
    EXPECT_EQ(f.at(FilesHashListModel::SourceSize, FilesHashListModel::ElideRole).toInt(), Qt::ElideLeft);
    EXPECT_EQ(f.at(FilesHashListModel::SourceFile, FilesHashListModel::ElideRole).toInt(), Qt::ElideMiddle);
    EXPECT_EQ(f.at(FilesHashListModel::Result, FilesHashListModel::ElideRole).toInt(), Qt::ElideNone);
}

} // namespace
