/*
 * Removes what a connection test created on the sending server when its record is destroyed. An
 * empty id means there is nothing of that kind to remove, so a record may be filled step by step.
 */
#include "core/diagnostics/testtransfercleanup.h"

#include "apiclient/API.h"
#include "arch/Logger.h"

#include <exception>

namespace {

// Catches standard exceptions here because one that left the destructor would end the program.
template <typename Removal>
void tryRemoval(const char* what, Removal removal)
{
    try {
        removal();
    } catch (const std::exception& error) {
        LOG_INFO("Connection test clean-up: removing the %s failed: %s", what, error.what());
    }
}

} // namespace

TestTransferCleanup::TestTransferCleanup(zx::velmorant::API& api) : api(api)
{
}

TestTransferCleanup::TestTransferCleanup(TestTransferCleanup&& other) noexcept
    : api(other.api)
    , destinationId(std::move(other.destinationId))
    , manifestId(std::move(other.manifestId))
    , transferId(std::move(other.transferId))
{
    // A moved-from string may still hold text. Clearing the ids leaves the removal to the new
    // record alone.
    other.destinationId.clear();
    other.manifestId.clear();
    other.transferId.clear();
}

TestTransferCleanup::~TestTransferCleanup()
{
    if (!transferId.empty())
        tryRemoval("transfer", [this] { removeTransfer(); });
    if (!manifestId.empty())
        tryRemoval("manifest", [this] { removeManifest(); });
    if (!destinationId.empty())
        tryRemoval("destination", [this] { removeDestination(); });
}

void TestTransferCleanup::removeTransfer()
{
    const zx::velmorant::TransferId id(transferId);
    uint64_t requestId = 0;
    // Waits for the suspend request to finish before deleting. If the suspend cannot be sent, the
    // delete is still tried.
    if (api.sendSuspendTransferAsync(id, requestId))
        api.getRequestResult(requestId);
    api.sendDeleteTransfer(id);
}

void TestTransferCleanup::removeManifest()
{
    api.sendDeleteManifest(zx::velmorant::ManifestId(manifestId));
}

void TestTransferCleanup::removeDestination()
{
    api.sendDeleteDestination(destinationId);
}
