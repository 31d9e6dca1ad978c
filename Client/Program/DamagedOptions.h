// The option database the open refuses (damaged, its page log refused, its
// data file lost beside its other files, a file of it replaced by a folder
// or the other way round): the start says which file and what is wrong,
// and offers to set the database aside, kept whole under another name, so
// that the program starts with new settings as on its first start. The
// profiles stay where they are. Any other failure to open it (files this
// account may not use, a disk that fails) is told with the file, the
// system's reason and what to do, and the program ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

class MdiApp;

namespace ClientProgram {

struct OptionStartPrompts {
  // The question with the way out; true for Yes.
  std::function<bool(const std::string&)> offer;
  // Why the program cannot go on.
  std::function<void(const std::string&)> tell;
};

// The application object on the data folder's option database, after the
// offer when the open refused the database as damaged. Null when the user
// declined it, the files could not be set aside, or the open failed
// otherwise (told): the program cannot go on without its settings.
std::unique_ptr<MdiApp> openMdiAppOfferingAside(const std::string& dataFolder, const OptionStartPrompts& prompts);

// Moves the option database's files (its data file and id maps, and the
// LOGS, BLOBS and BKTEMP folders of its storage) into a new folder
// "settings set aside" of the data folder (".2", ".3", ... when taken).
// The new folder; empty when they could not all be moved (those moved go
// back).
std::string setOptionDatabaseAside(const std::string& dataFolder);

}  // namespace ClientProgram
