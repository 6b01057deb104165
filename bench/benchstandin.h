#pragma once

#include "support/standinserver.h"

#include "apiclient/API.h"

#include <cstdint>
#include <memory>
#include <string>

// What the benchmarks that run stand-in servers against other programs share. A benchmark cannot
// go on without its server, so the starts end the program with a message when they fail.
namespace benchstandin {

// A stand-in on address serving root as "data"; ends the program when it cannot start.
std::unique_ptr<test_support::StandInServer> startInstance(const std::string& address, const std::string& root);

// A connection logged in as the test administrator; ends the program when the login fails.
zx::velmorant::SharedApi logIn(test_support::StandInServer& server);

// Whether a reference program is on the PATH.
bool installed(const char* program);

// A TCP port on 127.0.0.1 that was free a moment ago.
uint16_t freeLoopbackPort();

} // namespace benchstandin
