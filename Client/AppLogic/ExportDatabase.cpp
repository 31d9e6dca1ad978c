/*
 * Opens the database used in exported files and unpacks an archive that should contain one.
 * unpackExportFile comes first and reports whether the data file is there; an ExportDatabase on
 * the same base path then opens it and closes it on destruction.
 */
#include "ExportDatabase.h"

#include <sys/stat.h>

#include "Storage/_vsafile.h"
#include "_OdbStorage.h"
#include "_exceptions.h"

namespace AppLogic {

namespace {
constexpr std::uint32_t kExportSize = 5000000;
constexpr std::uint32_t kExportLockBudget = 8;
}  // namespace

ExportDatabase::ExportDatabase(const std::string& base)
    : fStorage(std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(base.c_str()), kExportSize, true,
                                                         kExportLockBudget)) {
  // The destructor does not run after this throw, but the unique_ptr still frees the storage
  // object.
  if (!fStorage->open()) throw Vexil::Exceptions::UserException("Could not open database.");
}

ExportDatabase::~ExportDatabase() {
  if (fStorage && fStorage->isOpen()) fStorage->close();
}

bool isRegularFile(const std::string& path, std::uint64_t* size) {
  struct stat info {};
  // lstat looks at the link itself, so a link to a regular file is refused. The size is left
  // untouched on failure.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (size) *size = std::uint64_t(info.st_size);
  return true;
}

bool unpackExportFile(const std::string& path, const std::string& folder, const Vexil::Storage::VsaLimits& limits) {
  {
    // The inner scope destroys the archive object before the result is checked.
    Vexil::Storage::VsaFile archive(Vexil::String::String(path.c_str()), false);
    archive.extractAll(Vexil::String::String(folder.c_str()), limits);
  }
  // Opening a missing database would create an empty one.
  return isRegularFile(folder + "/" + kExportName + ".odb");
}

}  // namespace AppLogic
