#pragma once

#include <QObject>
#include <QPoint>

#include <string>

class QMenu;
class QModelIndex;
class QWidget;
class TransferControls;
class TransferDetailsWidget;
class TransferSelection;
class TransferShortcuts;

// What the transfers page does to the selected transfers: the keys, the context menus, the
// operations they run, and the rate and urgency popup of an outgoing row's button.
class TransferPageActions : public QObject {
    Q_OBJECT
public:
    TransferPageActions(TransferSelection* selection, TransferDetailsWidget* details, QWidget* page);

    TransferShortcuts* shortcuts() const { return mShortcuts; }
    TransferControls* transferControls() const { return mControls; }

    // Enables the keys and entries for what the selection allows.
    void updateActions();
    void showContextMenu(const QPoint& pos);
    void fillOutgoingMenu(QMenu& menu);
    void fillIncomingMenu(QMenu& menu);
    void suspendSelected();
    void resumeSelected();
    void cancelSelected();
    void deleteSelected();
    void retrySelected();
    void openSelected();
    void checkIntegrityOfSelected();
    void downloadSharedFiles();

    // The popup of an outgoing row's button, in the outgoing or the combined list.
    void onOutgoingButtonClicked(const QModelIndex& index);
    void onAllButtonClicked(const QModelIndex& index);
    void showTransferControls(const std::string& id, const QPoint& globalPos);

signals:
    // The "Details..." entry.
    void detailsRequested();
    // The details key.
    void detailsToggled();
    void showSendReceivePanel();

private:
    void connectShortcuts();
    void addSendReceiveEntry(QMenu& menu);
    void onSendRateChanged(double rate);
    void onUrgencyChanged(const std::string& urgency);

    TransferSelection* mSelection;
    TransferDetailsWidget* mDetails;
    QWidget* mPage;
    TransferControls* mControls;
    TransferShortcuts* mShortcuts;
    std::string mControlsTransferId;
};
