#pragma once

#include <boost/filesystem/path.hpp>

#include <ctime>
#include <string>

// The data folder "Brellow" in the user's local application data folder (the profile folder when
// there is none), as UTF-8 text. Nothing is created.
std::string appDataDir();
// Its "logs" folder.
std::string logsDir();
// The key file of protected passwords in the data folder, used when present.
std::string privateKeyFile();

// prefix + local time "%Y-%m-%d_%H-%M-%S" + ".log", e.g. "client_log_2026-03-07_14-05-09.log".
std::string logFileName(const std::string& prefix, std::time_t when);

// Keeps the 10 most recently written regular files of the folder and deletes the older ones.
// Never throws; an error ends the roll and is reported at assertion level.
void rollLogFiles(const boost::filesystem::path& folder);

// The logger's callback: keeps each line, with its local time, in the crash log's ring of recent
// lines, and passes it to a debugger when one is attached.
void logSink(void* user, int level, const char* line);
