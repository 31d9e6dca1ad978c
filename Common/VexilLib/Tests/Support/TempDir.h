// A private temporary folder for one test, removed with everything in it when
// the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace Vexil::Testing {

class TempDir {
public:
  explicit TempDir(const char* prefix = "tolm-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) fRoot = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!fRoot.empty()) std::filesystem::remove_all(fRoot, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !fRoot.empty(); }
  const std::string& root() const { return fRoot; }
  // The path of a name inside the folder.
  std::string path(const std::string& name) const { return fRoot + "/" + name; }

private:
  std::string fRoot;
};

}  // namespace Vexil::Testing
