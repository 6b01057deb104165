#pragma once

#include "core/monitor/manifestinfo.h"
#include "core/monitor/recvtransfer.h"
#include "core/values/statusmessage.h"

#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FilesListFilter;
class FilesListModel;
class QButtonGroup;
class RecvTransferStatsModel;
class UserDataModel;

namespace Ui {
class TransferDetails;
}

// The details of one incoming transfer: summary, user data and the files its receiving server
// reports. The file list of each transfer shown is kept until the monitor prunes the transfer.
class RecvTransferDetailsWidget : public QWidget {
    Q_OBJECT
public:
    explicit RecvTransferDetailsWidget(QWidget* parent = nullptr);
    ~RecvTransferDetailsWidget() override;

    void showTransfer(const std::string& id);
    void forgetTransfer(const std::string& id);
    const std::string& transferId() const { return mTransferId; }

signals:
    void closeBtnClicked();
    void statusMessage(StatusMessage msg);
    void statusWarning(StatusMessage msg);
    void statusError(StatusMessage msg);
    void statusNotification(StatusMessage msg);

private:
    void onTransfersUpdate();
    void updateSummary();
    void updateUserData(const monitor::RecvTransfer& t);
    void updateFileList(const monitor::RecvTransfer& t);

    std::unique_ptr<Ui::TransferDetails> ui;
    std::string mTransferId;
    std::shared_ptr<monitor::RecvTransfer> mTransfer = std::make_shared<monitor::RecvTransfer>();
    QButtonGroup* mButtons = nullptr;
    RecvTransferStatsModel* mStatsModel = nullptr;
    UserDataModel* mUserDataModel = nullptr;
    FilesListModel* mFilesModel = nullptr;
    FilesListFilter* mFilesFilter = nullptr;
    void cacheFileList(const std::string& id, const std::vector<uint32_t>& errors, monitor::ManifestFilesRef files);

    // A list runs to one entry per file: only the last few shown are cached, the latest last.
    static constexpr size_t kCachedFileLists = 4;
    std::deque<std::string> mCachedIds;
    std::map<std::string, std::vector<uint32_t>> mFileErrors;
    std::map<std::string, monitor::ManifestFilesRef> mFileLists;
};
