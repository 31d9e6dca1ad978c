// The small object database inside an exported file (a project's ".tpj",
// a task template's ".ttt"): named "export", made with the same parameters
// on both sides, and closed (its files unlocked) on every way out before
// the private folder that holds it is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Storage/_vsafile.h"

namespace Vexil::Odb {
class OdbStorage;
}

namespace AppLogic {

// The database's file name (without extension) inside the archive.
inline constexpr const char* kExportName = "export";

class ExportDatabase {
public:
  // Opens, or creates, the database at `base`; a user error when it fails.
  explicit ExportDatabase(const std::string& base);
  ~ExportDatabase();
  ExportDatabase(const ExportDatabase&) = delete;
  ExportDatabase& operator=(const ExportDatabase&) = delete;
  Vexil::Odb::OdbStorage* get() const { return fStorage.get(); }

private:
  std::unique_ptr<Vexil::Odb::OdbStorage> fStorage;
};

// A regular file, not a link or a folder (its size in `size` when asked).
bool isRegularFile(const std::string& path, std::uint64_t* size = nullptr);

// What an exported file may unpack to. Its archive holds one export
// database: the data file, id maps and logs, and one file per blob (the
// documents' contents, each at most what the archive stores of a file,
// 2 GiB - 1). A project of 100000 such files and 4 GiB is far beyond any
// real one; a file that claims more is refused before it fills the disk.
inline constexpr Vexil::Storage::VsaLimits kExportArchiveLimits{4ull << 30, 0x7FFFFFFFu, 100000};

// Unpacks the exported file's archive into the folder (a private one, which
// the caller removes); false when it holds no export database. Archive
// errors, a limit passed among them, pass on as they are.
bool unpackExportFile(const std::string& path, const std::string& folder, const Vexil::Storage::VsaLimits& limits);

}  // namespace AppLogic
