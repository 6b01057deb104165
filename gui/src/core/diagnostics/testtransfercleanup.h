#pragma once

#include <string>

namespace zx::velmorant {
class API;
}

// What one ping or one test transfer made on the sending server; destroying the record removes
// it again (transfer, manifest, destination). Each removal is tried on its own: one that fails
// does not keep the others from being sent. Outcomes are not reported.
class TestTransferCleanup {
public:
    explicit TestTransferCleanup(zx::velmorant::API& api);
    TestTransferCleanup(TestTransferCleanup&& other) noexcept;
    TestTransferCleanup& operator=(TestTransferCleanup&&) = delete;
    TestTransferCleanup(const TestTransferCleanup&) = delete;
    TestTransferCleanup& operator=(const TestTransferCleanup&) = delete;
    ~TestTransferCleanup();

    zx::velmorant::API& api;
    std::string destinationId;
    std::string manifestId;
    std::string transferId;

private:
    void removeTransfer();
    void removeManifest();
    void removeDestination();
};
