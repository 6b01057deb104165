/*
 * Shows the Locations in a sortable tree view used as a flat table, and turns keys, double clicks
 * and menu entries into calls on the LocationModel singleton or into signals. The view reads
 * through LocationProxyModel, so a view index must be mapped to the source before its row number
 * is handed to the model, while ids can be read from either side. Selection changes pass through
 * updateShortcuts, and the context menu copies the states of its edit, delete and duplicate
 * entries from the shortcuts. Duplicating, importing, exporting and sharing are only announced as
 * signals.
 */
#include "ui/locations/locationeditorlistview.h"

#include "core/common/statushub.h"
#include "core/locations/locationmodel.h"
#include "core/locations/locationproxymodel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/locations/locationdialog.h"
#include "widgets/src/application.h"
#include "widgets/src/itemdelegate.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>

#include <algorithm>

namespace {

constexpr int kColumnCount = LocationModel::ColumnCount;
constexpr int kHiddenWidth = 85;

// Column widths in the order they are applied.
const std::pair<int, int> kColumnWidths[] = {
    {0, 175}, {1, 175}, {2, 110}, {3, 85}, {5, 128}, {6, 85}, {10, 85}, {4, kHiddenWidth}, {7, kHiddenWidth},
    {8, kHiddenWidth}, {9, kHiddenWidth}, {11, kHiddenWidth}, {12, kHiddenWidth}, {13, kHiddenWidth},
    {14, kHiddenWidth},
};
// The same columns that get kHiddenWidth above, so keep both lists in step when the model's
// columns change.
const int kHiddenColumns[] = {4, 7, 8, 9, 11, 12, 13, 14};

} // namespace

LocationEditorListView::LocationEditorListView(QWidget* parent)
    : QTreeView(parent)
{
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(false);
    setItemsExpandable(false);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    setUniformRowHeights(true);
    setWordWrap(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The model greys out read-only values with the palette's mid colour; the delegate draws
    // them in a shade of it that still reads.
    auto* delegate = new zx::ItemDelegate(this);
    delegate->elideModeFromRole = false;
    setItemDelegate(delegate);

    // Connected before setModel, so that the change of section count caused by attaching the model
    // already runs setupHeader.
    connect(header(), &QHeaderView::sectionCountChanged, this, &LocationEditorListView::setupHeader);
    setModel(LocationProxyModel::sSingleton);
    createShortcuts();
    connect(this, &QWidget::customContextMenuRequested, this, &LocationEditorListView::showContextMenu);

    StatusHub::relay(this);
}

LocationEditorListView::~LocationEditorListView() = default;

// Works with proxy and source indexes alike, because the id is fetched through a data role and not
// by row. An invalid index has no data, so value() yields a default-constructed id.
Location::ID LocationEditorListView::idOfIndex(const QModelIndex& index)
{
    return index.data(LocationModel::IdRole).value<Location::ID>();
}

// Runs on each change of the section count, not just once. Modes and widths address columns by
// fixed number, so they are applied only when the count equals kColumnCount.
void LocationEditorListView::setupHeader()
{
    QHeaderView* view = header();
    if (view->count() == kColumnCount) {
        view->setStretchLastSection(true);
        for (int column : {0, 1, 2, 4, 5})
            view->setSectionResizeMode(column, QHeaderView::Interactive);
        for (int column : {3, 6, 10})
            view->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        // With sorting enabled the view sorts when the indicator changes, so this also sets the
        // initial order; LocationEditorWidget::restoreHeaderState can replace it later.
        view->setSortIndicator(0, Qt::AscendingOrder);
        view->setMinimumSectionSize(160);
        view->setDefaultSectionSize(160);
        for (const auto& [column, width] : kColumnWidths)
            view->resizeSection(column, width);
    }
    for (int column : kHiddenColumns)
        view->setSectionHidden(column, true);
}

void LocationEditorListView::createShortcuts()
{
    mNewShortcut = makeShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(mNewShortcut, &QShortcut::activated, this, &LocationEditorListView::newLocation);
    mDeleteShortcut = makeShortcut(QKeySequence(Qt::Key_Delete));
    connect(mDeleteShortcut, &QShortcut::activated, this, &LocationEditorListView::deleteSelectedLocations);
    mBackspaceShortcut = makeShortcut(QKeySequence(Qt::Key_Backspace));
    connect(mBackspaceShortcut, &QShortcut::activated, this, &LocationEditorListView::deleteSelectedLocations);
    mEditShortcut = makeShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(mEditShortcut, &QShortcut::activated, this, &LocationEditorListView::editCurrentLocation);
    mDuplicateShortcut = makeShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(mDuplicateShortcut, &QShortcut::activated, this,
            &LocationEditorListView::requestDuplicateSelectedLocations);
    updateShortcuts();
}

QShortcut* LocationEditorListView::makeShortcut(const QKeySequence& key)
{
    auto* shortcut = new QShortcut(key, this);
    // Limits the key to times when the focus is in the table or a child of it. With Qt's default
    // window context, Backspace or Delete pressed in another widget of the window could start a
    // deletion.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    return shortcut;
}

int LocationEditorListView::selectedRowCount() const
{
    return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
}

void LocationEditorListView::updateShortcuts()
{
    // Setting the model reports a selection change before the shortcuts exist.
    if (!mDeleteShortcut)
        return;
    // New is left out of the loop, as it needs no selection. Testing one pointer above is enough
    // because createShortcuts makes all the shortcuts in one go.
    const bool any = selectedRowCount() > 0;
    for (QShortcut* shortcut : {mDeleteShortcut, mBackspaceShortcut, mEditShortcut, mDuplicateShortcut})
        shortcut->setEnabled(any);
}

void LocationEditorListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    updateShortcuts();
}

// Replaces the base handling entirely, so a double click goes to the model's editor and neither
// emits doubleClicked nor starts Qt's in-place editing.
void LocationEditorListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (LocationModel::sSingleton)
        LocationModel::sSingleton->editLocation(idOfIndex(indexAt(event->position().toPoint())));
}

// The models are the application's singletons; a window built without them (some tests) shows
// an empty table and its actions do nothing.
void LocationEditorListView::newLocation()
{
    if (LocationModel::sSingleton)
        LocationModel::sSingleton->newLocation();
}

void LocationEditorListView::editCurrentLocation()
{
    if (currentIndex().isValid() && LocationModel::sSingleton)
        LocationModel::sSingleton->editLocation(idOfIndex(currentIndex()));
}

QWidget* LocationEditorListView::dialogParent()
{
    QWidget* main = zx::Application::mainWindow();
    return main ? main : window();
}

// The side trip gets a local copy fetched by id, not an index or a reference into the model.
// Without a current row, or when the lookup fails, no window is opened.
void LocationEditorListView::testCurrentLocation()
{
    ModalDimmer dimmer;
    Location location;
    if (currentIndex().isValid() && LocationModel::copyById(idOfIndex(currentIndex()), location))
        LocationDialog::runSideTrip(LocationDialog::SideTrip::Test, location, dialogParent());
}

// Does not test for the Local Location itself; createContextMenu disables the entry when that one
// is current.
void LocationEditorListView::configureCurrentLocation()
{
    ModalDimmer dimmer;
    Location location;
    if (currentIndex().isValid() && LocationModel::copyById(idOfIndex(currentIndex()), location))
        LocationDialog::runSideTrip(LocationDialog::SideTrip::Config, location, dialogParent());
}

// Collects source rows and names first, asks once for the whole batch, and only then removes. The
// Local Location is skipped with a warning, while the other selected rows go on to the question.
void LocationEditorListView::deleteSelectedLocations()
{
    LocationModel* model = LocationModel::sSingleton;
    LocationProxyModel* proxy = LocationProxyModel::sSingleton;
    if (!model || !proxy)
        return;
    std::vector<int> rows;
    QStringList names;
    // selectedIndexes() lists selected cells, so one row can show up several times; keeping just
    // the name column counts it once.
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        const QModelIndex source = proxy->mapToSource(index);
        if (source.column() != LocationModel::NameColumn)
            continue;
        if (Location::isLocalId(idOfIndex(source))) {
            emit statusWarning(StatusMessage(tr("The Local Location may not be deleted.")));
            continue;
        }
        rows.push_back(source.row());
        names.append(source.data(Qt::DisplayRole).toString());
    }
    if (rows.empty() || !askDeletion(names))
        return;
    // Removing from the highest row down keeps the remaining numbers right. With rows 2 and 5,
    // removing 5 leaves 2 in place, whereas removing 2 first would move the other to row 4.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        model->removeRows(row, 1);
}

bool LocationEditorListView::askDeletion(const QStringList& names)
{
    const qsizetype count = names.size();
    // The text is HTML, so the names are escaped to keep angle brackets from being read as markup.
    // Passing all values to one arg() call fills the markers in a single pass, so a name
    // containing %5 stays as typed.
    const QString text = QStringLiteral("<p>%1 %2 %3</p><p>%4</p><p><i>%5</i></p>")
                             .arg(tr("The following"), pluralize(count, tr("location"), tr("locations")),
                                  tr("will be deleted:"), names.join(QStringLiteral(", ")).toHtmlEscaped(),
                                  tr("For later recovery, export locations before deletion."));
    MessageDialog question(tr("Delete Locations"), text, this);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes,
                           pluralize(count, tr("Delete Location"), tr("Delete Locations")));
    question.setButtonText(QDialogButtonBox::No, pluralize(count, tr("Keep Location"), tr("Keep Locations")));
    ModalDimmer dimmer;
    // 1 is the value of QDialog::Accepted; every other result counts as keeping the Locations.
    return question.exec() == 1;
}

// Builds a new menu for each request, so its enabled states are a snapshot of that moment. Some
// entries depend on the selected rows and others on the current index, and in Qt these two can
// differ.
QMenu* LocationEditorListView::createContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setProperty("contextStyle", true);
    const int rows = selectedRowCount();
    const bool localCurrent = currentIndex().isValid() && Location::isLocalId(idOfIndex(currentIndex()));
    const QModelIndexList selected = selectionModel()->selectedRows();
    // The count is tested first so that first() is not called on an empty list.
    const bool oneRemote = rows == 1 && !Location::isLocalId(idOfIndex(selected.first()));

    menu->addAction(tr("New..."), this, &LocationEditorListView::newLocation);
    QAction* edit = menu->addAction(tr("Edit..."), this, &LocationEditorListView::editCurrentLocation);
    edit->setShortcut(mEditShortcut->key());
    edit->setEnabled(mEditShortcut->isEnabled());
    QAction* remove = menu->addAction(tr("Delete"), this, &LocationEditorListView::deleteSelectedLocations);
    remove->setShortcut(mBackspaceShortcut->key());
    remove->setEnabled(mBackspaceShortcut->isEnabled());
    QAction* duplicate =
        menu->addAction(tr("Duplicate"), this, &LocationEditorListView::requestDuplicateSelectedLocations);
    duplicate->setShortcut(mDuplicateShortcut->key());
    duplicate->setEnabled(mDuplicateShortcut->isEnabled());
    menu->addSeparator();
    menu->addAction(tr("Import..."), this, &LocationEditorListView::requestImportLocations);
    menu->addAction(tr("Export..."), this, &LocationEditorListView::requestExportSelectedLocations)
        ->setEnabled(rows > 0);
    QAction* share = menu->addAction(tr("Share as link..."), this, [this, selected] {
        if (!selected.isEmpty())
            emit requestShareSelectedLocation(idOfIndex(selected.first()));
    });
    share->setEnabled(oneRemote);
    menu->addSeparator();
    menu->addAction(tr("Test connectivity..."), this, &LocationEditorListView::testCurrentLocation);
    QAction* config = menu->addAction(tr("Config..."), this, &LocationEditorListView::configureCurrentLocation);
    // Depends on the current index, not on the selection, because configureCurrentLocation acts on
    // the current index.
    config->setEnabled(!localCurrent);
    if (localCurrent) {
        config->setToolTip(tr("The Local Location is this machine's own server; its settings are in Settings, "
                              "not in a server configuration."));
        menu->setToolTipsVisible(true);
    }
    return menu;
}

void LocationEditorListView::showContextMenu(const QPoint& point)
{
    QMenu* menu = createContextMenu();
    // popup() returns at once, so the menu has to live on the heap; this attribute deletes it when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The point arrives in viewport coordinates, which start below the header, so the viewport and
    // not the view has to map it.
    menu->popup(viewport()->mapToGlobal(point));
}
