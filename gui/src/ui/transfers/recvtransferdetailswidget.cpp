/*
 * Fills the details pane of one incoming transfer from the monitor's records. showTransfer
 * switches the pane to an id and shows what is known at once; each later monitor update refreshes
 * the summary, the user data and the files while the pane is visible. mTransferId names the
 * transfer wanted, while mTransfer is the record the summary was last written from, so unchanged
 * records cost no rewriting. File lists are cached by id together with the file errors they were
 * built from, which tell when a list must be built again.
 */
#include "ui/transfers/recvtransferdetailswidget.h"

#include "core/common/statushub.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transferstatus.h"
#include "core/transfers/fileslistfilter.h"
#include "core/transfers/fileslistmodel.h"
#include "core/transfers/recvfilelist.h"
#include "core/transfers/recvtransferstatsmodel.h"
#include "core/transfers/userdatamodel.h"
#include "core/values/texts/bytesize.h"
#include "core/values/texts/formatduration.h"
#include "core/values/texts/ratetext.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/transfers/detailspanesetup.h"
#include "ui/transfers/recvtransferstatsitemdelegate.h"

#include "ui_transferdetails.h"

#include <algorithm>

namespace {

std::shared_ptr<monitor::RecvTransfer> monitoredRecvTransfer(const std::string& id)
{
    // Without a monitor the callers get an empty record, which they can read without a null check;
    // updateSummary takes its empty id as nothing to show.
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        return monitor->recvTransfer(id);
    return std::make_shared<monitor::RecvTransfer>();
}

} // namespace

RecvTransferDetailsWidget::RecvTransferDetailsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TransferDetails>())
{
    // Creates the child widgets, so it has to come before every other use of ui.
    ui->setupUi(this);
    ui->logButton->hide();
    ui->graphs->hide();
    setTabToolTips(*ui, false);
    styleFrames(*ui);
    mButtons = makeTabGroup(*ui, 3, this);

    mStatsModel = new RecvTransferStatsModel(this);
    setupStatsView(*ui, mStatsModel, new RecvTransferStatsItemDelegate(this));
    mUserDataModel = new UserDataModel(this);
    setupDataView(*ui, mUserDataModel);
    mFilesModel = new FilesListModel(this);
    mFilesFilter = new FilesListFilter(this);
    setupFilesView(*ui, mFilesModel, mFilesFilter);
    ui->filesView->setColumnHidden(FilesListModel::SourceColumn, true);

    setupCloseButton(*ui);
    connect(ui->closeButton, &QToolButton::clicked, this, &RecvTransferDetailsWidget::closeBtnClicked);
    ui->splitter->setStretchFactor(0, 3);
    // Updates arrive through this connection alone, so the monitor must exist before the pane is
    // built.
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        connect(monitor, &TransfersMonitor::transfersUpdate, this, &RecvTransferDetailsWidget::onTransfersUpdate);

    StatusHub::relay(this);
}

RecvTransferDetailsWidget::~RecvTransferDetailsWidget() = default;

void RecvTransferDetailsWidget::showTransfer(const std::string& id)
{
    // Showing the same id again keeps the selection and the lists as they are.
    if (id == mTransferId)
        return;
    mTransferId = id;
    ui->graph1->clear();
    ui->graph2->clear();
    ui->statsView->clearSelection();
    const auto cached = mFileLists.find(id);
    // A cached list appears at once. Otherwise the view is emptied, so the previous transfer's
    // files do not stay under the new id, and onTransfersUpdate fills it later.
    mFilesModel->setFiles(cached != mFileLists.end() ? cached->second : monitor::ManifestFilesRef());
    resizeAllColumns(*ui->filesView);
    // An empty id clears the files but leaves the summary rows, which still match mTransfer.
    if (id.empty())
        return;
    const std::shared_ptr<monitor::RecvTransfer> t = monitoredRecvTransfer(id);
    updateSummary();
    updateUserData(*t);
}

void RecvTransferDetailsWidget::forgetTransfer(const std::string& id)
{
    // The list on screen is not touched. If this transfer is still shown, the next update finds no
    // cached errors for it and builds the list again.
    std::erase(mCachedIds, id);
    mFileErrors.erase(id);
    mFileLists.erase(id);
}

void RecvTransferDetailsWidget::cacheFileList(const std::string& id, const std::vector<uint32_t>& errors,
                                              monitor::ManifestFilesRef files)
{
    // Removing the id first keeps it in the queue once and moves a list cached again to the back.
    std::erase(mCachedIds, id);
    mCachedIds.push_back(id);
    mFileErrors[id] = errors;
    mFileLists[id] = std::move(files);
    while (mCachedIds.size() > kCachedFileLists)
        forgetTransfer(mCachedIds.front());
}

void RecvTransferDetailsWidget::updateUserData(const monitor::RecvTransfer& t)
{
    mUserDataModel->setUserData(t.userData);
    resizeAllColumns(*ui->dataView);
}

void RecvTransferDetailsWidget::updateSummary()
{
    if (mTransferId.empty())
        return;
    const std::shared_ptr<monitor::RecvTransfer> t = monitoredRecvTransfer(mTransferId);
    // No record for this id: the rows keep their last values.
    if (t->transferId.empty())
        return;
    // The same fields as the incoming list's change test, elapsed time included.
    if (monitor::RecvTransfer::sameRow(*t, *mTransfer) && t->metrics.elapsedMs == mTransfer->metrics.elapsedMs)
        return;
    // Must be read before mTransfer is replaced on the next line. The id and size rows are written
    // for a newly shown transfer and then left alone by its later updates.
    const bool idChanged = t->transferId != mTransfer->transferId;
    mTransfer = t;

    if (idChanged) {
        mStatsModel->setValue(RecvTransferStatsModel::TransferIdRow, QString::fromStdString(t->transferId));
        mStatsModel->setValue(RecvTransferStatsModel::SizeRow,
                              tr("%1; %L2 bytes; %L3 %4")
                                  .arg(ByteSize{t->size, 2}.toString())
                                  .arg(qulonglong(t->size))
                                  .arg(qulonglong(t->fileCount))
                                  .arg(pluralize(qsizetype(t->fileCount), tr("file"), QString())));
    }

    QString status = QString::fromStdString(statusName(t->status, t->lastErrorMsg, false));
    // A stalled transfer gets the suffix only if it has a message to show.
    if (t->status == monitor::Error || (t->status == monitor::Stalled && !t->lastErrorMsg.empty()))
        status += QStringLiteral(" - ") + QString::fromStdString(t->lastErrorMsg);
    const QDateTime start = t->metrics.start;
    mStatsModel->setValue(RecvTransferStatsModel::StartTimeRow,
                          start.isValid() ? start.toString(Qt::TextDate) : QStringLiteral("---"));
    const QDateTime end = t->metrics.end;
    mStatsModel->setValue(RecvTransferStatsModel::EndTimeRow,
                          end.isValid() ? end.toString(Qt::TextDate) : QStringLiteral("---"));
    mStatsModel->setValue(RecvTransferStatsModel::RateRow,
                          formatBandwidth(zx::velmorant::SendRate(t->metrics.averageRate), 1));
    mStatsModel->setValue(RecvTransferStatsModel::NameRow, QString::fromStdString(t->name()));
    mStatsModel->setValue(RecvTransferStatsModel::DescriptionRow, QString::fromStdString(t->description()));
    mStatsModel->setValue(RecvTransferStatsModel::StatusRow, status);
    // The code goes beside the text under its own role, so a reader of the item need not parse the
    // displayed status.
    mStatsModel->item(RecvTransferStatsModel::StatusRow, 1)
        ->setData(statusWithCancellation(t->status, t->lastErrorMsg), RecvTransferStatsModel::StatusCodeRole);
    mStatsModel->setValue(RecvTransferStatsModel::DurationRow, formatDuration(t->metrics.elapsedMs, 0, QString()));
}

void RecvTransferDetailsWidget::onTransfersUpdate()
{
    // A hidden pane skips the work and catches up with the first update after it is visible again.
    if (!isVisible() || mTransferId.empty())
        return;
    const std::shared_ptr<monitor::RecvTransfer> t = monitoredRecvTransfer(mTransferId);
    updateSummary();
    updateUserData(*t);
    updateFileList(*t);
}

void RecvTransferDetailsWidget::updateFileList(const monitor::RecvTransfer& t)
{
    // A record polled while no window showed the lists has none: the list shown stays.
    if (t.fileListsLeftOut)
        return;
    // Same errors as those the cached list was built from: the list is still current, and setting
    // it again would only reset the view. With nothing cached the list is always built.
    const auto cached = mFileErrors.find(mTransferId);
    if (cached != mFileErrors.end() && cached->second == t.fileErrors)
        return;
    const monitor::ManifestFilesRef files = recvFileList(t);
    mFilesModel->setFiles(files);
    // Stores the errors with the list, since the comparison above relies on the two belonging
    // together.
    cacheFileList(mTransferId, t.fileErrors, files);
    resizeAllColumns(*ui->filesView);
}
