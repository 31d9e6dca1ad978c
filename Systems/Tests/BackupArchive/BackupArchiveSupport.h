// Archives written by the tests: files from memory, an optional user-data
// record, and the folder and ini snapshots the restore tests compare.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Storage/_vsafile.h"
#include "_OdbBackupFile.h"
#include "_OdbBackupUserData.h"

namespace BackupTest {

using Files = std::vector<std::pair<std::string, std::string>>;  // stored name, contents

inline void writeArchive(const std::string& path, const Files& files,
                         const std::optional<std::vector<std::uint8_t>>& userData = std::nullopt) {
  {
    Vexil::Storage::VsaFile archive(Vexil::String::String(path.c_str()), true);
    for (const auto& [name, contents] : files)
      archive.addBuffer(contents.data(), unsigned(contents.size()), Vexil::String::String(name.c_str()));
  }
  if (userData)
    Vexil::Odb::BackupUserData::attach(path, userData->data(), std::uint32_t(userData->size()));
}

inline std::vector<std::uint8_t> headerRecord(const Vexil::Odb::BackupHeaderFields& fields) {
  const auto h = Vexil::Odb::OdbBackupFile::makeHeader(fields);
  return {h.begin(), h.end()};
}

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeAll(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every entry below the folder with its contents ("<dir>" for folders,
// "-> target" for links); links are not followed.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) entries[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) entries[name] = "<dir>";
    else entries[name] = readAll(it->path().string());
  }
  return entries;
}

}  // namespace BackupTest
