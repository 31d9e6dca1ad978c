/*
 * Sets up a throwaway storage in a fresh folder and takes both down again. The constructor leaves
 * a transaction open for the objects to be read into, and the destructor rolls it back.
 */
#include "ScratchStorage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ServerLog.h"
#include "_OdbStorage.h"
#include "_exceptions.h"

namespace TolmServer {

namespace {
// Small: it grows while images come, as any storage does.
constexpr std::uint32_t kFirstMapping = 1u << 20;
constexpr std::uint32_t kLockBudget = 2;
}  // namespace

ScratchStorage::ScratchStorage(const std::string& parent) {
  const std::string base = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
  std::string pattern = base + "/dropped-images-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
  // zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data()))
    throw Vexil::Exceptions::ExceptionBase("No folder for dropped images in " + base + ": " + std::strerror(errno));
  fFolder = name.data();
  fStorage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String((fFolder + "/images").c_str()),
                                                      kFirstMapping, false, kLockBudget);
  if (!fStorage->open()) {
    // The destructor does not run when the constructor throws, so the folder is removed here, once
    // the storage in it is let go.
    fStorage.reset();
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
    throw Vexil::Exceptions::ExceptionBase("No storage for dropped images in " + fFolder);
  }
  fStorage->beginTransaction();
}

ScratchStorage::~ScratchStorage() {
  try {
    fStorage->rollbackAll();
    fStorage->close();
  } catch (const std::exception& e) {
    SRV_LOG("The storage for dropped images in %s did not close: %s", fFolder.c_str(), e.what());
  }
  fStorage.reset();
  std::error_code ignored;
  std::filesystem::remove_all(fFolder, ignored);
}

}  // namespace TolmServer
