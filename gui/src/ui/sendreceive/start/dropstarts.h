#pragma once

#include "core/locations/location.h"
#include "core/monitor/transfer.h"
#include "core/sendreceive/transferrequestparams.h"
#include "core/values/filesdata.h"
#include "core/values/statusmessage.h"

#include <boost/filesystem/path.hpp>

#include <QList>
#include <QObject>

#include <map>
#include <memory>

class LocationPanel;
class QCheckBox;
class QWidget;
class TransferStarts;

// Drops that become starts: the preview of a start, the items a panel keeps for more drops
// (each panel its own, reopened by the pending button), and a finished transfer sent again.
// The header's check box is the start-immediately switch.
class DropStarts : public QObject {
    Q_OBJECT
public:
    DropStarts(TransferStarts* starts, QCheckBox* startImmediately, QWidget* page);
    ~DropStarts() override;

    bool startImmediately() const;
    void setStartImmediately(bool on);

    // A drop of items onto a folder of the receiving panel, from the Location of the other one.
    void startTransfer(LocationPanel* receivingPanel, const Location::ID& source, const Location::ID& destination,
                       const QList<FilesData>& items, const boost::filesystem::path& destinationFolder,
                       Qt::KeyboardModifiers modifiers);
    // The same files again, over the finished transfer's manifest.
    void resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer);

    // The entry whose items wait in a panel, kept apart from the latest start: of the panel the
    // pending button reopens, or of the given panel.
    TransferRequestParamsPtr pendingParams() const { return pendingOf(mPendingButtonPanel); }
    TransferRequestParamsPtr pendingOf(const LocationPanel* panel) const;
    bool keepPending() const { return !mPending.empty(); }
    void reopenPendingTransfer();
    // Every panel lets its kept items go.
    void clearPending();

signals:
    void statusMessage(const StatusMessage& msg);
    void statusWarning(const StatusMessage& msg);

private:
    void keepItemsPending(LocationPanel* receivingPanel, const TransferRequestParamsPtr& options,
                          const QList<FilesData>& items);
    void cancelPending(LocationPanel* receivingPanel);
    // Ends the keeping of one panel's items; the pending button turns to the other panel's.
    void dropPending(const LocationPanel* panel);
    // The button shows the queued items plus every kept one, and is live while any are kept.
    void showPendingButton();

    TransferStarts* mStarts;
    QCheckBox* mStartImmediately;
    QWidget* mPage;
    // Items kept for more drops, per receiving panel: each panel keeps its own until it starts
    // or discards them.
    std::map<const LocationPanel*, TransferRequestParamsPtr> mPending;
    // The panel whose kept items the pending button reopens: the one that kept items last.
    const LocationPanel* mPendingButtonPanel = nullptr;
};
