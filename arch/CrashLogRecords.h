#pragma once

#include <string>

// Process-wide records printed by the crash report, filled during normal running.
void crashLog_setProductName(const std::string& name);
void crashLog_recordCommandLine(int argc, const char* const* argv);
void crashLog_setBuildInfo(const std::string& text);
void crashLog_setLastError(const std::string& line);

// Appends one line (with its own line end) to the ring of the last 100 lines. Safe from any thread.
void appendTtyLine(const std::string& line);
std::string ttyLinesText();

// For the crash handler: writes heading and the ring to fd with plain write calls, unless the ring
// is empty or its lock stays taken (then nothing). True when lines were written.
bool writeTtyLines(int fd, const char* heading);

// Read by the crash report only.
const std::string& crashLog_productName();
const std::string& crashLog_buildInfo();
const std::string& crashLog_commandLine();
const std::string& crashLog_lastError();
