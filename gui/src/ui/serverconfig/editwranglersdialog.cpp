#include "ui/serverconfig/editwranglersdialog.h"

#include "arch/JsonNode.h"
#include "arch/Logger.h"
#include "core/common/seam.h"
#include "core/serverconfig/serverconfigrequest.h"
#include "core/serverconfig/wranglersmodel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "ui_wranglereditdialog.h"
#include "widgets/src/throbber.h"

#include <QMenu>
#include <QPushButton>
#include <QShortcut>

namespace {

QString redText(const QString& message)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap;color:red\">%1</p>").arg(message.toHtmlEscaped());
}

} // namespace

EditWranglersDialog::EditWranglersDialog(QWidget* parent, ServerConfigRequest* request)
    : zx::HideAndShowModalDialog(parent)
    , mUi(std::make_unique<Ui::WranglerEditDialog>())
    , mRequest(request)
{
    ZX_ASSERT(parent);
    auto* content = new QWidget(this);
    mUi->setupUi(content);
    content->hide();
    mScrollWidget = new ScrollablePropertyWidget(tr("Edit Wranglers"), this);
    mScrollWidget->mContentLayout->addWidget(mUi->stackedWidget);
    mScrollWidget->finishScroll();
    mScrollWidget->mMainLayout->addWidget(mUi->buttonsGroup);
    setLayout(mScrollWidget->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(600, 650), QSize());

    mThrobber = new zx::Throbber(2, this);
    mThrobber->attachLabel(mUi->workingThrobber);
    mDeleteShortcut = new QShortcut(QKeySequence::Delete, this);
    mDeleteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    mDeleteShortcut->setEnabled(false);
    mRefreshShortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    mRefreshShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    mUi->promptDisplay->clear();
    mUi->addButton->setDefault(true);

    mWranglersModel = new WranglersModel(this);
    mUi->wranglerView->setModel(mWranglersModel);
    mUi->wranglerView->setContextMenuPolicy(Qt::CustomContextMenu);
    mUi->wranglerView->setSelectionMode(QAbstractItemView::ExtendedSelection);

    const auto queued = Qt::QueuedConnection;
    connect(mRequest, &ServerConfigRequest::wranglersObtained, this, &EditWranglersDialog::onWranglersObtained, queued);
    connect(mRequest, &ServerConfigRequest::wranglerAdded, this, &EditWranglersDialog::loadWranglers, queued);
    connect(mRequest, &ServerConfigRequest::wranglersDeleted, this, &EditWranglersDialog::loadWranglers, queued);
    connect(mRequest, &ServerConfigRequest::wranglersChangeFailed, this, &EditWranglersDialog::showChangeError, queued);
    connect(mScrollWidget, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(mUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mUi->addButton, &QPushButton::clicked, this, &EditWranglersDialog::addWrangler);
    connect(mDeleteShortcut, &QShortcut::activated, this, &EditWranglersDialog::deleteSelected);
    connect(mRefreshShortcut, &QShortcut::activated, this, &EditWranglersDialog::loadWranglers);
    connect(mUi->wranglerView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &EditWranglersDialog::updateDeleteEnabled);
    connect(mUi->wranglerView, &QWidget::customContextMenuRequested, this, &EditWranglersDialog::showContextMenu);
    connect(mUi->typeComboBox, &QComboBox::currentIndexChanged, this, &EditWranglersDialog::updatePlaceholder);
    loadWranglers();
}

EditWranglersDialog::~EditWranglersDialog() = default;

void EditWranglersDialog::loadWranglers()
{
    mUi->promptDisplay->clear();
    mUi->workingLabel->setText(tr("Loading server wranglers..."));
    mThrobber->play();
    mUi->stackedWidget->setCurrentWidget(mUi->workingPage);
    mRequest->enqueue(ServerConfigRequest::Command(ServerConfigRequest::GetWranglers));
}

void EditWranglersDialog::onWranglersObtained(bool success, const QString& message,
                                              std::shared_ptr<qv::JsonNode> wranglers)
{
    if (success) {
        showWranglers(wranglers.get());
        return;
    }
    mUi->workingLabel->setText(redText(message));
    mThrobber->stop();
}

void EditWranglersDialog::showWranglers(const qv::JsonNode* wranglers)
{
    const WranglerMap users = wranglers ? readWranglerMap(*wranglers, "users") : WranglerMap();
    const WranglerMap groups = wranglers ? readWranglerMap(*wranglers, "groups") : WranglerMap();
    for (int row = 0; row < mWranglersModel->rowCount(); ++row) {
        const QModelIndex category = mWranglersModel->index(row, 0);
        mExpanded[category.data(Qt::EditRole).toString()] = mUi->wranglerView->isExpanded(category);
    }
    mWranglersModel->setWranglers(users, groups);
    for (int row : {WranglersModel::UsersRow, WranglersModel::GroupsRow}) {
        const QModelIndex category = mWranglersModel->index(row, 0);
        const bool filled = mWranglersModel->rowCount(category) > 0;
        mUi->wranglerView->setExpanded(category, filled && mExpanded[WranglersModel::categoryTitle(row)]);
    }
    mThrobber->stop();
    mUi->stackedWidget->setCurrentWidget(mUi->wranglerPage);
    mScrollWidget->ensureScrollWidgetVisible(mUi->wranglerView);
    updateDeleteEnabled();
}

void EditWranglersDialog::addWrangler()
{
    if (mUi->nameInput->text().isEmpty())
        return;
    mUi->promptDisplay->clear();
    ServerConfigRequest::Command command(ServerConfigRequest::AddWrangler);
    command.wranglerName = mUi->nameInput->text().simplified().toStdString();
    command.wranglerIsGroup = mUi->typeComboBox->currentIndex() == 1;
    mRequest->enqueue(std::move(command));
}

void EditWranglersDialog::updatePlaceholder(int index)
{
    const QString texts[] = {tr("Enter user name"), tr("Enter group name")};
    mUi->nameInput->setPlaceholderText(index == 0 || index == 1 ? texts[index] : QString());
}

void EditWranglersDialog::updateDeleteEnabled()
{
    bool wranglerSelected = false;
    for (const QModelIndex& index : mUi->wranglerView->selectionModel()->selectedRows())
        wranglerSelected = wranglerSelected || index.parent().isValid();
    mDeleteShortcut->setEnabled(wranglerSelected);
}

QMenu* EditWranglersDialog::createContextMenu()
{
    if (!mUi->wranglerView->selectionModel()->hasSelection())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setProperty("contextStyle", true);
    if (mDeleteShortcut->isEnabled()) {
        QAction* remove = menu->addAction(tr("Delete"), this, &EditWranglersDialog::deleteSelected);
        remove->setShortcut(mDeleteShortcut->key());
        menu->addSeparator();
    }
    QAction* refresh = menu->addAction(tr("Refresh"), this, &EditWranglersDialog::loadWranglers);
    refresh->setShortcut(mRefreshShortcut->key());
    return menu;
}

void EditWranglersDialog::showContextMenu(const QPoint& position)
{
    QMenu* menu = createContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mUi->wranglerView->viewport()->mapToGlobal(position));
}

void EditWranglersDialog::deleteSelected()
{
    mUi->promptDisplay->clear();
    ServerConfigRequest::Command command(ServerConfigRequest::DeleteWranglers);
    int count = 0;
    for (const QModelIndex& index : mUi->wranglerView->selectionModel()->selectedRows(0)) {
        if (!index.parent().isValid())
            continue;
        ++count;
        const QString category = index.parent().data(Qt::DisplayRole).toString();
        const std::string id = index.siblingAtColumn(1).data(Qt::EditRole).toString().toStdString();
        if (category == QLatin1String("Users"))
            command.usersToDelete.push_back(id);
        else if (category == QLatin1String("Groups"))
            command.groupsToDelete.push_back(id);
    }
    MessageDialog question(tr("Delete Wrangler"),
                           tr("<p>%1 %2 will be deleted.</p><p>Continue?</p>")
                               .arg(count)
                               .arg(pluralize(count, tr("item"), tr("items"))),
                           this);
    question.mFrame->mBanner->mKind = DialogBanner::Kind::Alert;
    question.mFrame->mBanner->updateStyle(false);
    question.setButtonText(QDialogButtonBox::Yes, tr("Delete"));
    question.setButtonText(QDialogButtonBox::No, tr("Cancel"));
    UserQuestions* questions = Seam<UserQuestions>::get();
    if (questions && questions->ask(question) == QDialog::Accepted)
        mRequest->enqueue(std::move(command));
}

void EditWranglersDialog::showChangeError(const QString& message)
{
    mUi->stackedWidget->setCurrentWidget(mUi->wranglerPage);
    mScrollWidget->ensureScrollWidgetVisible(mUi->promptDisplay);
    mUi->promptDisplay->setText(redText(message));
}
