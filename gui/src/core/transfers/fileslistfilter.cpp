/*
 * Filters and sorts a file list by reading its vector directly instead of asking the model for
 * each cell. The first row tested after a change of text or list makes matchRows decide every row
 * at once, and later rows only look up the stored result. That result is valid for one pair of
 * list and text, which filterAcceptsRow checks before using it. A source that is not a
 * FilesListModel has no file vector, so none of its rows pass.
 */
#include "core/transfers/fileslistfilter.h"

#include "core/transfers/fileslistmodel.h"
#include "core/values/graph/graphparallel.h"

#include <QStringMatcher>

#include <algorithm>
#include <thread>

namespace {

// Below this many files one thread is quicker than starting more.
constexpr size_t kParallelFrom = 50000;

} // namespace

FilesListFilter::FilesListFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // Matters where lessThan falls back to the base class.
    setSortRole(Qt::EditRole);
    setFilterKeyColumn(FilesListModel::SourceColumn);
}

void FilesListFilter::setFilterText(const QString& text)
{
    if (text == mFilterText)
        return;
    mFilterText = text;
    invalidateFilter();
}

void FilesListFilter::setSourceModel(QAbstractItemModel* model)
{
    // Otherwise resets of the former source would go on discarding the match.
    if (sourceModel())
        disconnect(sourceModel(), &QAbstractItemModel::modelAboutToBeReset, this, nullptr);
    mFilesModel = qobject_cast<const FilesListModel*>(model);
    // A null reference differs from any list that can be shown, so the next row tested starts a
    // new match.
    mMatchedFiles.reset();
    // A list handed over again may have changed: match it afresh.
    if (model)
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { mMatchedFiles.reset(); });
    QSortFilterProxyModel::setSourceModel(model);
}

const std::vector<monitor::ManifestItem>* FilesListFilter::sourceFiles() const
{
    return mFilesModel && mFilesModel->files() ? mFilesModel->files().get() : nullptr;
}

void FilesListFilter::matchRows(const std::vector<monitor::ManifestItem>& files) const
{
    const QStringMatcher matcher(mFilterText, Qt::CaseInsensitive);
    // Sized before the jobs start, which then write separate elements. One char per file makes
    // this free of data races; the packed bits of vector<bool> would not be.
    mAccepted.assign(files.size(), 0);
    const size_t count = files.size();
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into 1
    // and stops at 8.
    const int jobs = count < kParallelFrom ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    graph::runInParallel(jobs, [&](int job) {
        // Each job begins where the one before ends, so rounding loses no file. With 100001 files
        // and 8 jobs, job 0 takes 0 to 12499 and job 7 takes 87500 to 100000.
        const size_t begin = count * size_t(job) / size_t(jobs);
        const size_t end = count * size_t(job + 1) / size_t(jobs);
        for (size_t i = begin; i < end; ++i)
            mAccepted[i] = matcher.indexIn(files[i].srcPath) >= 0 || matcher.indexIn(files[i].destPath) >= 0;
    });
}

bool FilesListFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const std::vector<monitor::ManifestItem>* files = sourceFiles();
    if (!files || sourceRow < 0 || size_t(sourceRow) >= files->size())
        return false;
    // No text means no matching at all, and the stored result stays as it was.
    if (mFilterText.isEmpty())
        return true;
    if (mMatchedFiles != mFilesModel->files() || mMatchedText != mFilterText || mAccepted.size() != files->size()) {
        matchRows(*files);
        mMatchedFiles = mFilesModel->files();
        mMatchedText = mFilterText;
    }
    return mAccepted[size_t(sourceRow)] != 0;
}

bool FilesListFilter::filterAcceptsColumn(int, const QModelIndex&) const
{
    return true;
}

// The edit-role order without building item data: sizes and flags as numbers (an unknown size
// after every known one), paths as text.
bool FilesListFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const std::vector<monitor::ManifestItem>* files = sourceFiles();
    if (!files || left.column() != right.column())
        return QSortFilterProxyModel::lessThan(left, right);
    // The proxy passes source indexes here, so the rows are positions in the vector.
    const monitor::ManifestItem& a = (*files)[size_t(left.row())];
    const monitor::ManifestItem& b = (*files)[size_t(right.row())];
    switch (left.column()) {
    case FilesListModel::SizeColumn:
        // An unknown size is UINT64_MAX, so plain number order puts it last.
        return a.fileSize < b.fileSize;
    case FilesListModel::SourceColumn:
        return a.srcPath.compare(b.srcPath, sortCaseSensitivity()) < 0;
    case FilesListModel::DestinationColumn:
        return a.destPath.compare(b.destPath, sortCaseSensitivity()) < 0;
    case FilesListModel::ErrorColumn:
        // The same low 8 bits that the model returns for the edit role.
        return (a.flags() & 0xFF) < (b.flags() & 0xFF);
    default:
        return false;
    }
}
