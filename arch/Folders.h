#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

// Folders and names of the user the process runs as. Texts are UTF-8; an empty text means the
// system has no such folder, and the caller treats the feature as unavailable.

// $HOME, or the home folder of the user's password entry when HOME is unset or empty.
std::string userProfileFolder();

// XDG_DOWNLOAD_DIR from the XDG user-dirs file, else <profile>/Downloads.
std::string downloadsFolder();

// $XDG_DATA_HOME when it is an absolute path, else <profile>/.local/share.
std::string localAppDataFolder();

// <profile>/<name>, created when missing with its missing parents private to the user (0700).
std::string profileSubfolder(const std::string& name);

// The login name of the user the process runs as; $USER when there is no password entry.
std::string userName();

// The canonical path of the running program; empty when it cannot be found.
boost::filesystem::path executablePath();

// Creates the folder and its missing parents; logs "Could not create directory: %s." and gives
// false on failure.
bool createDirectories(const boost::filesystem::path& path);
