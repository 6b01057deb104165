#pragma once

#include <string>

// Installs handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT (the end of a fatal
// assertion) that write a crash report to <profile>/.<product>/<product>_<time>.txt, or to
// standard error when no file can be made, and then let the process die of the signal. Run once
// at start-up on the main thread, before other threads exist; the alternate signal stack that
// lets a stack overflow be reported belongs to that thread.
void crashLog_initialize(const std::string& productName);

// Restores the signal handling found by crashLog_initialize.
void crashLog_shutdown();
