#include "server/commandregistry.h"

#include "arch/Logger.h"

void CommandRegistry::add(CommandSpec spec)
{
    ZX_ASSERT_TEXT(!mCommands.count(spec.name), spec.name.c_str());
    const std::string name = spec.name;
    mCommands[name] = std::move(spec);
}

const CommandSpec* CommandRegistry::find(const std::string& name) const
{
    const auto found = mCommands.find(name);
    return found == mCommands.end() ? nullptr : &found->second;
}
