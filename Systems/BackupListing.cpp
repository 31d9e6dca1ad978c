/*
 * Lists the backup files of a local folder in two passes. The first collects the names of regular
 * files that fit the extension; after sorting, the second opens each as an archive and copies its
 * header fields. The extension may hold wildcards and can be cut from a longer pattern text.
 */
#include "BackupListing.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "_OdbBackupFile.h"

namespace Systems {

bool matchesBackupExtension(const std::string& name, const std::string& extension) {
  if (extension == ".*" || extension.empty()) return true;
  // Brackets and escapes are plain characters here, as in the file search.
  std::string pattern = "*";
  for (char c : extension) {
    if (c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::string extensionOfPattern(const std::string& text) {
  // Trailing blanks are skipped first. In "a *.TBK " the last word ends at 6 and follows the blank
  // at 1, which gives "*.TBK" and then ".TBK".
  std::size_t end = text.find_last_not_of(" \t");
  if (end == std::string::npos) return {};
  const std::size_t start = text.find_last_of(" \t", end);
  const std::string word = text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  const std::size_t dot = word.rfind('.');
  return dot == std::string::npos ? std::string() : word.substr(dot);
}

std::vector<BackupListEntry> listBackupFolder(const std::string& folder, const std::string& extension) {
  std::vector<BackupListEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  // A folder that cannot be opened gives the same empty list as one without backups.
  if (!dir) return entries;
  const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || !matchesBackupExtension(name, extension)) continue;
    struct stat st {};
    // stat() follows links, so a link to a regular file is listed too.
    if (::stat((base + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    BackupListEntry entry;
    entry.name = name;
    try {
      Vexil::Odb::OdbBackupFile archive{Vexil::String::String((base + name).c_str())};
      entry.version = archive.version();
      entry.day = archive.backupDay();
      entry.ms = archive.backupMs();
      entry.user = archive.user();
      entry.comment = archive.comment();
      entry.valid = true;
    } catch (const std::exception&) {
      // The exception may come after some fields were set, so the entry starts afresh with only
      // its name and stays not valid.
      entry = BackupListEntry{};
      entry.name = name;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace Systems
