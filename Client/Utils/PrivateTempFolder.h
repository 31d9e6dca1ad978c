// A folder of our own in the user's temporary folder (mkdtemp, mode 0700),
// removed with everything in it when the object goes; links inside are
// removed as links, never followed.
#pragma once

#include <string>

class PrivateTempFolder {
public:
  // Throws Vexil::Exceptions::VexilLibException with the system's text when
  // the folder cannot be made.
  explicit PrivateTempFolder(const char* prefix = "tolm");
  ~PrivateTempFolder();
  PrivateTempFolder(PrivateTempFolder&& other) noexcept;
  PrivateTempFolder& operator=(PrivateTempFolder&& other) noexcept;
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  const std::string& path() const { return fPath; }
  std::string file(const std::string& name) const { return fPath + "/" + name; }

private:
  void remove();
  std::string fPath;
};
