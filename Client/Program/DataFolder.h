// The client's data folder: TOLM_HOME when set, else $XDG_DATA_HOME/tolm,
// else ~/.local/share/tolm. It holds the option database, the profiles, the
// private server's folder, the crash reports and the log.
#pragma once

#include <string>

#include "_exceptions.h"

namespace ClientProgram {

// A folder of the data folder that this account cannot make or use; the
// text names it, the system's reason and what to do.
class DataFolderError : public Vexil::Exceptions::UserExceptionT<DataFolderError> {
public:
  using UserExceptionT::UserExceptionT;
};

// Empty when no variable names a place (no TOLM_HOME, no XDG_DATA_HOME and no HOME).
std::string dataFolderFrom(const char* tolmHome, const char* xdgDataHome, const char* home);
std::string dataFolderFromEnvironment();

// Creates the folder with its missing parents; a folder made here gets mode
// 0700. False when it cannot be made or is not a folder.
bool makeFolder(const std::string& path);

// The same for a folder the program keeps its own files in: one that this
// account cannot make, or cannot read and enter, throws DataFolderError.
void makeOwnFolder(const std::string& path);

}  // namespace ClientProgram
