// A folder of our own in the user's temporary folder (mkdtemp, mode 0700),
// removed with everything in it when the object goes; links inside are
// removed as links, never followed.
#pragma once

#include <string>
#include <utility>

class PrivateTempFolder {
public:
  // Throws Vexil::Exceptions::VexilLibException with the system's text when
  // the folder cannot be made.
  explicit PrivateTempFolder(const char* prefix = "tolm");
  // The same under another base folder (e.g. the user's runtime folder).
  PrivateTempFolder(const char* prefix, const std::string& baseFolder);
  ~PrivateTempFolder();
  PrivateTempFolder(PrivateTempFolder&& other) noexcept;
  PrivateTempFolder& operator=(PrivateTempFolder&& other) noexcept;
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  const std::string& path() const { return fPath; }
  std::string file(const std::string& name) const { return fPath + "/" + name; }
  // Keeps the folder on disk and forgets it (a program still uses its files).
  std::string release() { return std::exchange(fPath, std::string()); }

private:
  void remove();
  std::string fPath;
};
