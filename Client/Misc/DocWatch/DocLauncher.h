// Starting the program that opens a document file, with the process id kept
// so that the watcher sees the program end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct LaunchResult {
  bool started = false;
  pid_t pid = -1;     // -1: started, but nothing to wait for
  std::string error;  // why it did not start
};

class DocLauncher {
public:
  virtual ~DocLauncher();
  // The file's MIME type ("" when unknown).
  virtual std::string mimeType(const std::string& path) = 0;
  virtual LaunchResult launch(const std::string& path) = 0;
};

// Spawns argv followed by the path (posix_spawnp); the child is ours to reap.
LaunchResult spawnWithPath(const std::vector<std::string>& argv, const std::string& path);

// The desktop's way: the default application of the file's MIME type
// (`xdg-mime query default`), its desktop entry's Exec line with the file
// in place of its field code.
class XdgDocLauncher final : public DocLauncher {
public:
  std::string mimeType(const std::string& path) override;
  LaunchResult launch(const std::string& path) override;
};

// The argument vector of a desktop entry's Exec line for one file: field
// codes %f %F %u %U become the path, %% a percent sign, others go; the path
// is added at the end when the line named no file. Quoting as the desktop
// entry format has it. Empty for an empty line.
std::vector<std::string> desktopExecArguments(const std::string& exec, const std::string& path);
