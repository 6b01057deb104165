/*
 * Declares the function that fills a command registry and the area functions it calls. The forward
 * declaration is enough for references; code that adds entries includes the registry's own header.
 * A new area needs its declaration here and its call in registerAllCommands.
 */
#pragma once

class CommandRegistry;

// Each area of commands registers its handlers; registerAllCommands calls every area.
void registerAllCommands(CommandRegistry& registry);

void registerSessionCommands(CommandRegistry& registry);
void registerRequestCommands(CommandRegistry& registry);
void registerServerInfoCommands(CommandRegistry& registry);
void registerFileSystemCommands(CommandRegistry& registry);
void registerConfigCommands(CommandRegistry& registry);
void registerTokenCommands(CommandRegistry& registry);
void registerSyncCommands(CommandRegistry& registry);
void registerDestinationCommands(CommandRegistry& registry);
void registerManifestCommands(CommandRegistry& registry);
void registerTransferCommands(CommandRegistry& registry);
void registerReverseCommands(CommandRegistry& registry);
