/*
 * Turns mouse, keyboard and context-menu input on a tree of users and their mappings into edit
 * requests and removals. Each action reads the row's kind through the model's KindRole and acts on
 * it: edits leave as mappingEditTriggered with the row and its parent index, while removals go
 * straight to the model. setMappingsModel has to come first, because currentUserName, the context
 * menu and removal do nothing useful without a model.
 */
#include "ui/serverconfig/sandboxmappingsview.h"

#include "core/serverconfig/sandboxmappingsmodel.h"

#include "arch/Logger.h"

#include <QHeaderView>
#include <QMenu>
#include <QShortcut>

namespace {

constexpr int kSectionSize = 120;

// An invalid index holds no data, so its kind reads as 0.
int kindOf(const QModelIndex& index)
{
    return index.data(SandboxMappingsModel::KindRole).toInt();
}

} // namespace

SandboxMappingsView::SandboxMappingsView(QWidget* parent)
    : QTreeView(parent)
    , mDeleteShortcut(new QShortcut(QKeySequence::Delete, this))
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this context the Delete key acts only while the tree itself has the focus, not while a
    // child widget such as an open cell editor has it.
    mDeleteShortcut->setContext(Qt::WidgetShortcut);
    connect(mDeleteShortcut, &QShortcut::activated, this, &SandboxMappingsView::deleteCurrent);
    connect(this, &QAbstractItemView::doubleClicked, this, &SandboxMappingsView::onDoubleClicked);
    connect(this, &QWidget::customContextMenuRequested, this, &SandboxMappingsView::onContextMenuRequested);
    // Reapplied at every change of the column count, since the header has no sections before a
    // model is set.
    connect(header(), &QHeaderView::sectionCountChanged, this, [this] {
        header()->setStretchLastSection(true);
        header()->setDefaultSectionSize(kSectionSize);
        header()->setMinimumSectionSize(kSectionSize);
    });
}

SandboxMappingsView::~SandboxMappingsView() = default;

void SandboxMappingsView::setMappingsModel(SandboxMappingsModel* model)
{
    mModel = model;
    setModel(model);
}

bool SandboxMappingsView::hasModel() const
{
    ZX_ASSERT_TEXT(mModel != nullptr, "SandboxMappingView has no model");
    return mModel != nullptr;
}

QString SandboxMappingsView::currentUserName() const
{
    if (!hasModel())
        return QString();
    const QModelIndex current = currentIndex();
    switch (kindOf(current)) {
    case SandboxMappingsModel::UserRow:
        return current.siblingAtColumn(0).data(Qt::EditRole).toString();
    // User names stand in column 0 of the user rows, so a mapping row has to ask its parent.
    case SandboxMappingsModel::MappingRow:
        return current.parent().siblingAtColumn(0).data(Qt::EditRole).toString();
    default:
        return QString();
    }
}

QMenu* SandboxMappingsView::createContextMenu()
{
    if (!hasModel() || !currentIndex().isValid())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setProperty("contextStyle", true);
    if (kindOf(currentIndex()) == SandboxMappingsModel::MappingRow)
        menu->addAction(tr("Edit..."), this, &SandboxMappingsView::editCurrent);
    menu->addAction(tr("Delete"), this, &SandboxMappingsView::deleteCurrent);
    return menu;
}

void SandboxMappingsView::onContextMenuRequested(const QPoint& position)
{
    QMenu* menu = createContextMenu();
    if (!menu)
        return;
    // popup() returns at once and the menu's parent is the view, so without this attribute each
    // request would leave one more menu alive until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(position));
}

void SandboxMappingsView::editCurrent()
{
    const QModelIndex current = currentIndex();
    if (kindOf(current) == SandboxMappingsModel::MappingRow)
        emit mappingEditTriggered(current.row(), current.parent());
}

void SandboxMappingsView::deleteCurrent()
{
    if (!hasModel())
        return;
    // The current cell may be in any column; the user name is read from column 0 and the mapping
    // name from column 1.
    const QModelIndex current = currentIndex().siblingAtColumn(0);
    switch (kindOf(current)) {
    case SandboxMappingsModel::MappingRow:
        mModel->removeMapping(current.parent().data(Qt::EditRole).toString(),
                              current.siblingAtColumn(1).data(Qt::EditRole).toString(), current.row(),
                              current.parent());
        break;
    case SandboxMappingsModel::UserRow:
        // User rows are at the top level, hence the invalid parent index.
        mModel->removeUser(current.data(Qt::EditRole).toString(), current.row(), QModelIndex());
        break;
    default:
        break;
    }
}

void SandboxMappingsView::onDoubleClicked(const QModelIndex& index)
{
    if (kindOf(index) == SandboxMappingsModel::MappingRow)
        emit mappingEditTriggered(index.row(), index.parent());
}
