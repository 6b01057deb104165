/*
 * Checks that IntegritySortProxyModel puts rows in the same order as Qt's own
 * QSortFilterProxyModel, which serves as the reference. Lists derives its manifest, source and
 * destination entries from the row number and a salt, one FilesHashListModel takes them, and both
 * proxies sit on that model with the same sort role. rowsOf then flattens a proxy to text, so a
 * comparison also covers the order of rows that tie in the sorted column. One test goes through
 * the columns in both directions; the other replaces the lists under proxies that are already
 * sorted.
 */
#include "core/diagnostics/fileshashlistmodel.h"
#include "core/diagnostics/integritysortproxymodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>

#include <string>

namespace {

using zx::velmorant::FileListing;

FileListing listing(const std::string& hash, uint64_t size, int64_t mtime)
{
    FileListing result;
    FileListing::Entry entry;
    entry.hash = hash;
    entry.size = size;
    entry.mtime = mtime;
    result.files.push_back(entry);
    return result;
}

// Rows that tie, miss a side and differ, so every column has equal, absent and ordered values.
struct Lists {
    monitor::ManifestFilesRef manifest = std::make_shared<std::vector<monitor::ManifestItem>>();
    FileListingsRef source = std::make_shared<std::vector<FileListing>>();
    FileListingsRef destination = std::make_shared<std::vector<FileListing>>();

    explicit Lists(int rows, int salt = 0)
    {
        for (int i = 0; i < rows; ++i) {
            // Stepping by 7 modulo 11 scatters the values: rows 0 to 4 get n = 0, 7, 3, 10, 6. Row
            // 1 therefore has /src/F2.bin, /dst/f7.bin, size 1000 and the hashes h3 and H1.
            const int n = (i * 7 + salt) % 11;
            monitor::ManifestItem item;
            item.srcPath = QStringLiteral("/src/F%1.bin").arg(n % 5);
            item.destPath = QStringLiteral("/dst/f%1.bin").arg(n);
            item.fileSize = uint64_t(n % 3) * 1000;
            manifest->push_back(item);
            source->push_back(i % 6 == 0 ? FileListing{} : listing("h" + std::to_string(n % 4), item.fileSize, 1700000000 + n));
            // Odd n makes the destination one byte larger than the manifest size. Row 0 and every
            // twelfth row after it lack both sides, because 12 is the first shared multiple of 6
            // and 4.
            destination->push_back(i % 4 == 0 ? FileListing{} : listing("H" + std::to_string(n % 3), item.fileSize + n % 2, 1700000000 - n));
        }
    }
};

QStringList rowsOf(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QString text;
        for (int column = 0; column < model.columnCount(); ++column)
            text += model.index(row, column).data(FilesHashListModel::ExportRole).toString() + '|';
        rows << text;
    }
    return rows;
}

TEST(IntegritySortProxyModel, SortsEveryColumnAsThePlainProxyDoes)
{
    const Lists lists(40);
    FilesHashListModel model;
    model.setLists(lists.manifest, lists.source, lists.destination);
    IntegritySortProxyModel fast;
    QSortFilterProxyModel plain;
    for (QSortFilterProxyModel* proxy : {static_cast<QSortFilterProxyModel*>(&fast), &plain}) {
        proxy->setSortRole(FilesHashListModel::SortRole);
        proxy->setSourceModel(&model);
    }
    // Attached before the first sort so that it watches the layout changes the sorts cause; a
    // broken model rule ends the run at once.
    QAbstractItemModelTester tester(&fast, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int column = 0; column < FilesHashListModel::ColumnCount; ++column) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            fast.sort(column, order);
            plain.sort(column, order);
            EXPECT_EQ(rowsOf(fast), rowsOf(plain)) << "column " << column << " order " << order;
        }
    }
}

// A sorted table re-sorts itself when the dialog resets the model to new lists; old keys must not leak in.
TEST(IntegritySortProxyModel, ResortsNewListsAfterAReset)
{
    const Lists first(30);
    const Lists second(23, 5);
    FilesHashListModel model;
    model.setLists(first.manifest, first.source, first.destination);
    IntegritySortProxyModel fast;
    QSortFilterProxyModel plain;
    for (QSortFilterProxyModel* proxy : {static_cast<QSortFilterProxyModel*>(&fast), &plain}) {
        proxy->setSortRole(FilesHashListModel::SortRole);
        proxy->setSourceModel(&model);
        // Sorting before the reset matters: it gives the proxy keys for 30 rows, which the 23 new
        // rows must replace.
        proxy->sort(FilesHashListModel::DestinationFile, Qt::DescendingOrder);
    }
    model.setLists(second.manifest, second.source, second.destination);
    EXPECT_EQ(fast.rowCount(), 23);
    EXPECT_EQ(rowsOf(fast), rowsOf(plain));
}

} // namespace
