// The backup files of a folder on the monitor's machine, with the data of
// their headers, as the restore window lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Systems {

struct BackupListEntry {
  std::string name;
  bool valid = false;  // opened as a backup archive
  std::uint32_t version = 0;
  std::uint32_t day = 0;
  std::uint32_t ms = 0;
  std::string user;
  std::string comment;
};

// Regular files of the folder whose names end in `extension` (".TBK", any
// case; ".*" for every file), in name order; dotfiles and folders are left
// out. A file that does not open as an archive is listed as not valid.
std::vector<BackupListEntry> listBackupFolder(const std::string& folder, const std::string& extension);

// Whether the name matches: ".*" matches all, else the name ends in the
// extension, case ignored.
bool matchesBackupExtension(const std::string& name, const std::string& extension);

}  // namespace Systems
