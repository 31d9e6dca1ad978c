#include "BackupListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "_OdbBackupFile.h"

namespace Systems {

bool matchesBackupExtension(const std::string& name, const std::string& extension) {
  if (extension == ".*" || extension.empty()) return true;
  if (name.size() <= extension.size()) return false;
  return std::equal(extension.rbegin(), extension.rend(), name.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::vector<BackupListEntry> listBackupFolder(const std::string& folder, const std::string& extension) {
  std::vector<BackupListEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return entries;
  const std::string base = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || !matchesBackupExtension(name, extension)) continue;
    struct stat st {};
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
      entry = BackupListEntry{};
      entry.name = name;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace Systems
