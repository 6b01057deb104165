#pragma once

#include <memory>

namespace monitor {
struct Transfer;
}

// Sends a finished transfer again from its manifest. The send and receive page does the start;
// the transfer views reach it through Seam<TransferResender>, which the main window fills.
class TransferResender {
public:
    virtual ~TransferResender() = default;
    virtual void resendTransfer(const std::shared_ptr<monitor::Transfer>& transfer) = 0;
};
