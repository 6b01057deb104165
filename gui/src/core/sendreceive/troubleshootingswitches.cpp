/*
 * Guards one process-wide set of switches with a mutex and copies it whole, so a reader never sees
 * a half-written change.
 */
#include "core/sendreceive/troubleshootingswitches.h"

#include <mutex>

namespace {

std::mutex gLock;
TroubleshootingSwitches gSwitches;

} // namespace

TroubleshootingSwitches troubleshootingSwitches()
{
    std::lock_guard<std::mutex> guard(gLock);
    return gSwitches;
}

void setTroubleshootingSwitches(const TroubleshootingSwitches& switches)
{
    std::lock_guard<std::mutex> guard(gLock);
    gSwitches = switches;
}
