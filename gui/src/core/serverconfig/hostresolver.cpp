/*
 * Chooses for each call between an installed provider and resolveHost().
 */
#include "core/serverconfig/hostresolver.h"

#include "arch/NetAddress.h"
#include "core/common/seam.h"

bool resolveHostAddress(const std::string& host, std::string* address, std::string* error)
{
    // A provider's answer is final: when it fails, the system's resolver is not tried.
    if (HostResolver* provider = Seam<HostResolver>::get())
        return provider->resolve(host, address, error);
    zx::NetAddress resolved;
    if (!resolveHost(host, 0, &resolved, error, kResolveStream))
        return false;
    *address = resolved.hostText();
    return true;
}
