// The small object database inside an exported file (a project's ".tpj",
// a task template's ".ttt"): named "export", made with the same parameters
// on both sides, and closed (its files unlocked) on every way out before
// the private folder that holds it is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

}  // namespace AppLogic
