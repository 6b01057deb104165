/*
 * Searches for servers on a worker thread and lists what it finds, one row per server. The
 * thread's start triggers the first search and Refresh triggers later ones, both through
 * startDiscovery. Results come back to showServers by a queued signal, so the widgets are touched
 * only on the dialog's own thread. The Refresh button is disabled between the two calls.
 */
#include "ui/locations/serverdiscoverydialog.h"

#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/locations/serverdiscoveryitem.h"
#include "ui_serverdiscoverydialog.h"
#include "widgets/src/throbber.h"

#include <QPushButton>

namespace {

constexpr QSize kDialogSize(800, 600);
// Stopping ends the listening at once; only a server that is slow to answer keeps it longer.
constexpr unsigned long kStopWaitMs = 3000;

} // namespace

ServerDiscoveryDialog::ServerDiscoveryDialog(QWidget* parent)
    : zx::HideAndShowModalDialog(parent)
    , ui(std::make_unique<Ui::ServerDiscoveryDialog>())
{
    ui->setupUi(new QWidget(this));
    mFrame = new ScrollablePropertyWidget(tr("Location Discovery"), this);
    mFrame->mContentLayout->addWidget(ui->ServersSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, kDialogSize, kDialogSize);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);

    ui->listWidget->setDragDropMode(QAbstractItemView::NoDragDrop);
    mThrobber = new zx::Throbber(2, this);
    mThrobber->attachLabel(ui->throbberLabel);

    QPushButton* refresh = ui->buttons->button(QDialogButtonBox::Ok);
    refresh->setText(tr("Refresh"));
    connect(refresh, &QPushButton::clicked, this, &ServerDiscoveryDialog::startDiscovery);
    connect(ui->buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &QDialog::reject);

    // A queued connection copies its arguments into an event, so the type is registered before the
    // first signal can be sent.
    qRegisterMetaType<ServerDiscoveryRequest::ServerMapRef>("ServerDiscoveryRequest::ServerMapRef");
    mRequest = new ServerDiscoveryRequest;
    // Qt emits started from the new thread; the automatic connection therefore queues the call,
    // and startDiscovery runs on the dialog's thread.
    connect(mRequest, &QThread::started, this, &ServerDiscoveryDialog::startDiscovery);
    connect(mRequest, &ServerDiscoveryRequest::serversDetected, this, &ServerDiscoveryDialog::showServers,
            Qt::QueuedConnection);
    mRequest->start(QThread::InheritPriority);
}

ServerDiscoveryDialog::~ServerDiscoveryDialog()
{
    // The search must not outlive its window: stop it and give it a moment to end.
    if (mRequest) {
        // Cut first, so that no result reaches the dialog while it is being torn down.
        mRequest->disconnect(this);
        mRequest->stop();
        mRequest->wait(QDeadlineTimer(std::chrono::milliseconds(kStopWaitMs)));
    }
}

void ServerDiscoveryDialog::startDiscovery()
{
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    mThrobber->play();
    ui->noteLabel->setText(tr("Discovering servers..."));
    ui->stackedWidget->setCurrentWidget(ui->throbberPage);
    if (mRequest)
        mRequest->requestDiscovery();
}

void ServerDiscoveryDialog::showServers(ServerDiscoveryRequest::ServerMapRef servers)
{
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    // The row widgets are reached through their items, so this has to happen before clear()
    // removes the items.
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        if (QWidget* widget = ui->listWidget->itemWidget(ui->listWidget->item(row)))
            widget->deleteLater();
    }
    ui->listWidget->clear();
    // A null map is treated like an empty one: the list stays empty and the note below is shown.
    if (servers) {
        for (const auto& [uid, endpoints] : *servers) {
            if (endpoints.empty())
                continue;
            auto* row = new QListWidgetItem;
            auto* item = new ServerDiscoveryItem(endpoints, this);
            // The list does not size a row from the widget placed in it, so the hint is copied
            // over.
            row->setSizeHint(item->sizeHint());
            ui->listWidget->addItem(row);
            ui->listWidget->setItemWidget(row, item);
        }
    }
    mThrobber->stop();
    // Counts the rows and not the map's entries, because servers without endpoints were skipped
    // above.
    if (ui->listWidget->count() > 0) {
        ui->stackedWidget->setCurrentWidget(ui->serversPage);
    } else {
        ui->noteLabel->setText(tr("No servers found."));
        // The page of the throbber doubles as the message page once the throbber has stopped.
        ui->stackedWidget->setCurrentWidget(ui->throbberPage);
    }
}
