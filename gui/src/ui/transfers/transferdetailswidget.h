#pragma once

#include "core/monitor/eventlog.h"
#include "core/monitor/manifestinfo.h"
#include "core/monitor/transfer.h"
#include "core/values/statusmessage.h"

#include <QWidget>

#include <memory>
#include <string>

class EventLogModel;
class FilesListFilter;
class FilesListModel;
class GraphWidget;
class QButtonGroup;
class TransferStatsModel;
class UserDataModel;

namespace Ui {
class TransferDetails;
}
namespace zx {
class Throbber;
}

// The details of one outgoing transfer: summary, user data, files, event log and two graphs,
// all read from the transfers monitor.
class TransferDetailsWidget : public QWidget {
    Q_OBJECT
public:
    explicit TransferDetailsWidget(QWidget* parent = nullptr);
    ~TransferDetailsWidget() override;

    void showTransfer(const std::string& id);
    const std::string& transferId() const { return mTransferId; }
    // Lets go of what the pane shows (file list, log, graphs) while no window shows it; the
    // transfer is read again when the pane next shows.
    void releaseContent();

    void setWidgetGraph1Data(GraphWidget* graph, const std::string& transferId, const monitor::EventLogRef& log);
    void setWidgetGraph2Data(GraphWidget* graph, const monitor::EventLogRef& log);

signals:
    void closeBtnClicked();
    void statusMessage(StatusMessage msg);
    void statusWarning(StatusMessage msg);
    void statusError(StatusMessage msg);
    void statusNotification(StatusMessage msg);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onTransfersUpdate();
    void onManifestFilesAvailable(const std::string& transferId, const std::string& manifestId,
                                  monitor::ManifestFilesRef files);
    void onEventLogUpdate(const std::string& transferId, monitor::EventLogRef eventLog);
    void applyGraphStyle();

private:
    void setupViews();
    void connectMonitor();
    void updateSummary();
    void updateStatusRows(const monitor::Transfer& t);
    void updateUserData(const monitor::Transfer& t);
    void updateGraphEmptyLabel();
    void resizeLogColumns();
    void setGraph1Legend(const GraphWidget& graph, const monitor::EventLog& log, bool packetLossShown,
                         bool rateCapShown);
    void setGraph1Markers(GraphWidget& graph, const monitor::EventLog& log);

    std::unique_ptr<Ui::TransferDetails> ui;
    std::string mTransferId;
    // The transfer shown before the content was let go, to show again.
    std::string mReleasedId;
    std::shared_ptr<monitor::Transfer> mTransfer = std::make_shared<monitor::Transfer>();
    // What the empty chart waits for: the start, the first samples of a running transfer, or
    // nothing (an ended transfer without samples).
    enum class GraphWait { Start, Samples, None };
    GraphWait mGraphWait = GraphWait::None;
    bool mLogColumnsStale = false;
    QButtonGroup* mButtons = nullptr;
    TransferStatsModel* mStatsModel = nullptr;
    UserDataModel* mUserDataModel = nullptr;
    FilesListModel* mFilesModel = nullptr;
    FilesListFilter* mFilesFilter = nullptr;
    EventLogModel* mEventLogModel = nullptr;
    zx::Throbber* mThrobber = nullptr;
};
