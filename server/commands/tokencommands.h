#pragma once

#include "server/commandresult.h"

class CommandContext;

// The token form of "authAsync" {token, password?, tokenSession?}: logs the session in as the
// token's owner, confined to what the token grants. An unknown or expired token fails with
// errorType "SharedTokenNotFound".
CommandResult logInWithToken(CommandContext& context);
