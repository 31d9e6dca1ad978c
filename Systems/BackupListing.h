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

// Whether the name matches "*" followed by the extension, case ignored, with
// the wildcards '*' and '?'; ".*" and an empty extension match all.
bool matchesBackupExtension(const std::string& name, const std::string& extension);

// The extension a pattern of the extension box names: from the last dot of
// its last word ("Tolm Files  *.TBK" gives ".TBK", "*.b?k" gives ".b?k");
// empty when that word has no dot.
std::string extensionOfPattern(const std::string& text);

}  // namespace Systems
