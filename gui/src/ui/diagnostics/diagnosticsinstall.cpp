/*
 * Gives the registry a callback that registers ResultRef by name, which queued signals need to
 * carry it.
 */
#include "ui/diagnostics/diagnosticsinstall.h"

#include "core/diagnostics/connectiontestresult.h"
#include "ui/common/pageregistry.h"

void installDiagnostics(PageRegistry& registry)
{
    registry.addMetaTypes([] { qRegisterMetaType<connection_test::ResultRef>("connection_test::ResultRef"); });
}
