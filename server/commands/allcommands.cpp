/*
 * Fills a registry by calling every area in turn; the order does not matter, but no two areas may
 * register the same command name.
 */
#include "server/commands/allcommands.h"

void registerAllCommands(CommandRegistry& registry)
{
    registerSessionCommands(registry);
    registerRequestCommands(registry);
    registerServerInfoCommands(registry);
    registerFileSystemCommands(registry);
    registerConfigCommands(registry);
    registerTokenCommands(registry);
    registerSyncCommands(registry);
    registerDestinationCommands(registry);
    registerManifestCommands(registry);
    registerTransferCommands(registry);
    registerReverseCommands(registry);
}
