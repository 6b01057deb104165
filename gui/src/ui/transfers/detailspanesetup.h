#pragma once

// What the outgoing and incoming details panes set up alike on their shared form.

class FilesListFilter;
class FilesListModel;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QButtonGroup;
class QTreeView;
class QWidget;

namespace Ui {
class TransferDetails;
}

void setTabToolTips(Ui::TransferDetails& ui, bool withLog);
void styleFrames(Ui::TransferDetails& ui);
// The first count tab buttons as ids 0 onwards, switching the tab stack; the Summary tab shown.
QButtonGroup* makeTabGroup(Ui::TransferDetails& ui, int count, QWidget* owner);
void setupStatsView(Ui::TransferDetails& ui, QAbstractItemModel* model, QAbstractItemDelegate* delegate);
void setupDataView(Ui::TransferDetails& ui, QAbstractItemModel* model);
void setupFilesView(Ui::TransferDetails& ui, FilesListModel* model, FilesListFilter* filter);
void setupCloseButton(Ui::TransferDetails& ui);
void resizeAllColumns(QTreeView& view);
