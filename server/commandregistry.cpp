/*
 * Keeps the commands in a map sorted by name, where adding a name twice trips an assertion;
 * pointers from find stay valid as further entries are added.
 */
#include "server/commandregistry.h"

#include "arch/Logger.h"

void CommandRegistry::add(CommandSpec entry)
{
    ZX_ASSERT_TEXT(!mCommands.count(entry.name), entry.name.c_str());
    const std::string name = entry.name;
    mCommands[name] = std::move(entry);
}

const CommandSpec* CommandRegistry::find(const std::string& name) const
{
    const auto found = mCommands.find(name);
    return found == mCommands.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandRegistry::names() const
{
    std::vector<std::string> names;
    for (const auto& [name, entry] : mCommands)
        names.push_back(name);
    return names;
}
