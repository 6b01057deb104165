#pragma once

#include <memory>

namespace monitor {
struct Transfer;
}

// The starts the transfer views ask of the send and receive page: a finished transfer sent again
// from its manifest, and a download from a shared link. The views reach the page through
// Seam<TransferResender>, which the main window fills.
class TransferResender {
public:
    virtual ~TransferResender() = default;
    virtual void resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer) = 0;
    // Asks for a download link and queues its download; true when a start was queued.
    virtual bool downloadSharedFiles() = 0;
};
