#pragma once

#include <map>
#include <string>
#include <vector>

namespace test_support {

// What a program printed and how it ended.
struct ProgramOutput {
    // Its exit code, 128 + signal, or -1 when it could not start or was killed at the time limit.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program (looked up in PATH when the name has no slash) with this process's environment
// plus the given variables, and waits up to timeoutMs for it to end. Started with posix_spawn, not
// QProcess: Qt starts children with vfork semantics, which a thread sanitizer cannot follow. The
// program reads input (at most a pipe's worth) on its standard input, then the end of it.
ProgramOutput runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, int timeoutMs,
                         const std::string& input = std::string());

} // namespace test_support
