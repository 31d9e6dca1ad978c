// A copy of a stopped server's database (its folder without the settings,
// the lock and the logs), put back as a restore from a backup leaves the
// folder: the files as they were when copied, and settings that tell the
// next start a restore happened, with its restore point.
#pragma once

#include <filesystem>
#include <string>

#include "ServerProcess.h"

namespace ServerTest {

class DatabaseCopy {
public:
  DatabaseCopy() : fDir("dbcopy") {}

  // Of a folder whose server is stopped.
  bool take(const ServerFolder& folder) { return copyDatabase(folder.root(), fDir.root()); }
  // The folder's database replaced by the copy; the folder's next start
  // is that of a restored database. (The start writes db_restored=0 to the
  // settings file; the folder's own settings keep 1, so a later start marks
  // the same restore point again, which the clients then hold already.)
  bool putBack(ServerFolder& folder, const std::string& restorePoint) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.root(), error))
      if (isDatabase(entry.path().filename())) fs::remove_all(entry.path(), error);
    if (error || !copyDatabase(fDir.root(), folder.root())) return false;
    folder.set("General", "db_restored", "1");
    folder.set("General", "db_restore_id", restorePoint);
    return true;
  }

private:
  static bool isDatabase(const std::filesystem::path& name) {
    const std::string text = name.string();
    return text != "TolsSrv.ini" && text.find("Tolm_9x_Server_Mutex") == std::string::npos &&
           !text.ends_with(".log") && !text.ends_with(".trf");
  }
  static bool copyDatabase(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
      if (!isDatabase(entry.path().filename())) continue;
      fs::copy(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::recursive, error);
      if (error) return false;
    }
    return !error;
  }

  Vexil::Testing::TempDir fDir;
};

}  // namespace ServerTest
