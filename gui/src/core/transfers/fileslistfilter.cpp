#include "core/transfers/fileslistfilter.h"

#include "core/transfers/fileslistmodel.h"

FilesListFilter::FilesListFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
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

bool FilesListFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = qobject_cast<const FilesListModel*>(sourceModel());
    if (!model || !model->files() || sourceRow < 0 || size_t(sourceRow) >= model->files()->size())
        return false;
    if (mFilterText.isEmpty())
        return true;
    const monitor::ManifestItem& item = (*model->files())[size_t(sourceRow)];
    return item.srcPath.contains(mFilterText, Qt::CaseInsensitive)
        || item.destPath.contains(mFilterText, Qt::CaseInsensitive);
}

bool FilesListFilter::filterAcceptsColumn(int, const QModelIndex&) const
{
    return true;
}
