// The client's data folder: TOLM_HOME when set, else $XDG_DATA_HOME/tolm,
// else ~/.local/share/tolm. It holds the option database, the profiles, the
// private server's folder, the crash reports and the log.
#pragma once

#include <string>

namespace ClientProgram {

// Empty when no variable names a place (no TOLM_HOME, no XDG_DATA_HOME and no HOME).
std::string dataFolderFrom(const char* tolmHome, const char* xdgDataHome, const char* home);
std::string dataFolderFromEnvironment();

// Creates the folder with its missing parents; a folder made here gets mode
// 0700. False when it cannot be made or is not a folder.
bool makeFolder(const std::string& path);

}  // namespace ClientProgram
