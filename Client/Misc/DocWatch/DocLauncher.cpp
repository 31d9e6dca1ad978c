/*
 * Works out which program opens a file and starts it without a shell. Planning asks the database
 * for the file's type, the type's default desktop entry and that entry's Exec line, then splits
 * the line into an argument vector holding the path. Launching spawns that vector and returns the
 * pid without waiting for the program. A lookup that finds nothing gives an empty string, which
 * passes down the chain until the plan has no command and carries an error text instead.
 */
#include "DocLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

DocLauncher::~DocLauncher() = default;
DesktopDatabase::~DesktopDatabase() = default;

namespace {

// Runs a helper and answers its first output line ("" on any failure).
std::string firstLineOf(const std::vector<std::string>& argv) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the helper; the dup2 copy on its stdout lacks the
  // flag and is all it inherits.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buffer[4096];
    // The parent's write end is closed by now, so read returns 0 once the helper's stdout closes;
    // with it open the loop would wait forever.
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || out.size() > 65536) break;
      out.append(buffer, std::size_t(n));
    }
    int status = 0;
    // Reaps the helper so that no zombie stays behind; a signal only restarts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(fds[0]);
  const std::size_t end = out.find('\n');
  return end == std::string::npos ? out : out.substr(0, end);
}

// The user's own folder comes before the system ones, so execLine finds a user's entry ahead of a
// system entry with the same id.
std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) folders.emplace_back(home);
  else if (const char* h = std::getenv("HOME")) folders.push_back(std::string(h) + "/.local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty()) folders.push_back(dir);
  return folders;
}

}  // namespace

std::string XdgDesktopDatabase::execLine(const std::string& desktopId) {
  // An id with a slash could name a file outside the applications folders.
  if (desktopId.empty() || desktopId.find('/') != std::string::npos) return {};
  for (const std::string& folder : dataFolders()) {
    std::ifstream in(folder + "/applications/" + desktopId);
    if (!in) continue;
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
      // Each group header switches the flag, so an Exec line under another group, such as
      // "[Desktop Action new]", is passed over.
      if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
      else if (inEntry && line.rfind("Exec=", 0) == 0) return line.substr(5);
    }
  }
  return {};
}

LaunchResult spawnCommand(const std::vector<std::string>& argv) {
  LaunchResult result;
  if (argv.empty()) {
    result.error = "No program to open the file with";
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    // posix_spawnp returns its error number, so the text comes from rc and not from errno.
    result.error = std::string("Cannot start ") + argv[0] + ": " + std::strerror(rc);
    return result;
  }
  result.started = true;
  result.pid = pid;
  return result;
}

LaunchResult spawnWithPath(const std::vector<std::string>& argv, const std::string& path) {
  // With the path appended to an empty argv, the document itself would become the program to run.
  if (argv.empty()) return spawnCommand(argv);
  std::vector<std::string> command = argv;
  command.push_back(path);
  return spawnCommand(command);
}

std::vector<std::string> desktopExecArguments(const std::string& exec, const std::string& path) {
  std::vector<std::string> args;
  std::string current;
  bool inWord = false, quoted = false, namedFile = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character literally, so \" does not end the
      // quoted part.
      if (c == '\\' && i + 1 < exec.size()) current += exec[++i];
      else if (c == '"') quoted = false;
      else current += c;
      continue;
    }
    if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) args.push_back(current);
      current.clear();
      inWord = false;
    } else if (c == '%' && i + 1 < exec.size()) {
      const char code = exec[++i];
      inWord = true;
      if (code == '%') current += '%';
      else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
        // The path joins the current word unsplit: --file=%f with "/tmp/a b.txt" gives the single
        // argument "--file=/tmp/a b.txt".
        current += path;
        namedFile = true;
      }
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord && !current.empty()) args.push_back(current);
  // "viewer -x" becomes viewer, -x, path. An empty vector stays empty, since plan() takes that as
  // no program found.
  if (!args.empty() && !namedFile) args.push_back(path);
  return args;
}

std::string XdgDesktopDatabase::mimeType(const std::string& path) {
  return firstLineOf({"xdg-mime", "query", "filetype", path});
}

std::string XdgDesktopDatabase::defaultApplication(const std::string& mimeType) {
  return mimeType.empty() ? std::string() : firstLineOf({"xdg-mime", "query", "default", mimeType});
}

DesktopDocLauncher::DesktopDocLauncher(std::unique_ptr<DesktopDatabase> database) : fDatabase(std::move(database)) {}

LaunchPlan DesktopDocLauncher::plan(const std::string& path) {
  LaunchPlan plan;
  plan.path = path;
  plan.mimeType = fDatabase->mimeType(path);
  plan.command = desktopExecArguments(fDatabase->execLine(fDatabase->defaultApplication(plan.mimeType)), path);
  if (plan.command.empty()) {
    const std::size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    plan.error = "no program is set to open the file \"" + file + "\"" +
                 (plan.mimeType.empty() ? std::string() : " (" + plan.mimeType + ")");
  }
  return plan;
}

LaunchResult DesktopDocLauncher::launch(const LaunchPlan& plan) {
  // A plan without a command hands its own error on, and pid -1 leaves nothing to reap.
  if (plan.command.empty()) return {false, -1, plan.error};
  return spawnCommand(plan.command);
}
