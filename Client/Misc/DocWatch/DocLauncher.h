// Starting the program that opens a document file, with the process id kept
// so that the watcher sees the program end. Choosing the program and
// starting it are two steps, so the caller can look at the choice (and ask
// the user) before anything runs.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

struct LaunchResult {
  bool started = false;
  pid_t pid = -1;     // -1: started, but nothing to wait for
  std::string error;  // why it did not start
};

// What would open a file: its type and the command of the program chosen
// for it, the file in its place.
struct LaunchPlan {
  std::string path;
  std::string mimeType;              // "" when unknown
  std::vector<std::string> command;  // empty: no program for this file
  std::string error;                 // why there is none
};

class DocLauncher {
public:
  virtual ~DocLauncher();
  virtual LaunchPlan plan(const std::string& path) = 0;
  // Starts the plan's command as it is.
  virtual LaunchResult launch(const LaunchPlan& plan) = 0;
};

// Spawns the command (posix_spawnp); the child is ours to reap.
LaunchResult spawnCommand(const std::vector<std::string>& argv);
// Spawns argv followed by the path.
LaunchResult spawnWithPath(const std::vector<std::string>& argv, const std::string& path);

// The desktop's database of file types and the programs chosen for them.
class DesktopDatabase {
public:
  virtual ~DesktopDatabase();
  // The file's MIME type ("" when unknown).
  virtual std::string mimeType(const std::string& path) = 0;
  // The desktop entry id of the type's default program ("" when none).
  virtual std::string defaultApplication(const std::string& mimeType) = 0;
  // The Exec line of a desktop entry's main group ("" when none).
  virtual std::string execLine(const std::string& desktopId) = 0;
};

// The freedesktop way: `xdg-mime` for the type and its default program, the
// desktop entries of the data folders for the command.
class XdgDesktopDatabase final : public DesktopDatabase {
public:
  std::string mimeType(const std::string& path) override;
  std::string defaultApplication(const std::string& mimeType) override;
  std::string execLine(const std::string& desktopId) override;
};

// Opens a file with the default program of its type: the desktop entry's
// Exec line with the file in place of its field code.
class DesktopDocLauncher : public DocLauncher {
public:
  explicit DesktopDocLauncher(std::unique_ptr<DesktopDatabase> database);
  LaunchPlan plan(const std::string& path) override;
  LaunchResult launch(const LaunchPlan& plan) override;

private:
  std::unique_ptr<DesktopDatabase> fDatabase;
};

// The argument vector of a desktop entry's Exec line for one file: field
// codes %f %F %u %U become the path, %% a percent sign, others go; the path
// is added at the end when the line named no file. Quoting as the desktop
// entry format has it. Empty for an empty line.
std::vector<std::string> desktopExecArguments(const std::string& exec, const std::string& path);
