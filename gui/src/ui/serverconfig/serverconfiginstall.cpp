/*
 * Gives the page registry a callback that registers SandboxMapping with Qt's meta-type system as
 * zx::SandboxMapping.
 */
#include "ui/serverconfig/serverconfiginstall.h"

#include "apiclient/SandboxMapping.h"
#include "ui/common/pageregistry.h"

#include <QMetaType>

void installServerConfig(PageRegistry& registry)
{
    registry.addMetaTypes([] { qRegisterMetaType<zx::velmorant::SandboxMapping>("zx::SandboxMapping"); });
}
