/*
 * Makes a uniquely named folder with mkdtemp and ties its life to the object. A non-empty fPath
 * means ownership: moving and release() empty it, and remove() then does nothing.
 */
#include "PrivateTempFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "_exceptions.h"

namespace {

std::filesystem::path temporaryFolder() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) throw Vexil::Exceptions::VexilLibException(error.message().c_str());
  return base;
}

}  // namespace

PrivateTempFolder::PrivateTempFolder(const char* prefix) : PrivateTempFolder(prefix, temporaryFolder().string()) {}

PrivateTempFolder::PrivateTempFolder(const char* prefix, const std::string& baseFolder) {
  const std::filesystem::path base(baseFolder);
  // mkdtemp replaces the six X in place, so it needs a writable string, which then holds the real
  // path.
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw Vexil::Exceptions::VexilLibException(std::strerror(errno));
  fPath = pattern;
}

PrivateTempFolder::~PrivateTempFolder() { remove(); }

PrivateTempFolder::PrivateTempFolder(PrivateTempFolder&& other) noexcept : fPath(std::move(other.fPath)) {
  other.fPath.clear();
}

PrivateTempFolder& PrivateTempFolder::operator=(PrivateTempFolder&& other) noexcept {
  // Without this test a self-assignment would delete the folder it is meant to keep.
  if (this != &other) {
    remove();
    fPath = std::move(other.fPath);
    other.fPath.clear();
  }
  return *this;
}

void PrivateTempFolder::remove() {
  if (fPath.empty()) return;
  // Errors are dropped, as this runs in the destructor and the noexcept move assignment.
  std::error_code ignored;
  std::filesystem::remove_all(fPath, ignored);
  fPath.clear();
}
