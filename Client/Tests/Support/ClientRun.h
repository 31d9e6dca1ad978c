// Runs the real tolmclnt on a temporary TOLM_HOME with a UI script and
// reads back what it left: the log, the private server's ini and run file,
// the option database. Every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "AppOptions.h"
#include "_datetime.h"
#include "ServerProcess.h"
#include "SpawnedProgram.h"
#include "_OdbStorage.h"
#include "Platform/_ini.h"

namespace ClientTest {

constexpr int kClientWaitMs = 120000;

// The groups whose lines the tests read.
inline const char* kTraceLevels =
    "[unit_debug_levels]\nClientProgram=1\nMdiApp=1\nMainForm=1\nSynchroConnect=1\nSynchroData=1\n";

class ClientHome {
public:
  ClientHome() { ServerTest::writeFile(path("tolmclnt.trf"), kTraceLevels); }

  std::string path(const std::string& name) const { return fDir.path(name); }
  const std::string& root() const { return fDir.root(); }

  // The environment of a run under the offscreen platform.
  std::vector<std::string> environment(const std::string& scriptName, const std::string& platform = "offscreen") const {
    std::vector<std::string> add{"TOLM_HOME=" + root(), "QT_QPA_PLATFORM=" + platform};
    if (!scriptName.empty()) add.push_back("TOLM_UI_SCRIPT=" + path(scriptName));
    return UiScriptTest::environmentWith({"TOLM_HOME", "QT_QPA_PLATFORM", "TOLM_UI_SCRIPT", "DISPLAY",
                                          "WAYLAND_DISPLAY", "XDG_DATA_HOME"},
                                         add);
  }

  UiScriptTest::Finished run(const std::string& script, const std::string& scriptName = "script.txt") const {
    ServerTest::writeFile(path(scriptName), script);
    return UiScriptTest::runProgram({TOLMCLNT_PATH}, environment(scriptName), root(), root(), kClientWaitMs);
  }

  // The same with file modes in force, as for a user: as root, without the
  // capabilities that override them. Nothing when root cannot drop them
  // (setpriv missing).
  std::optional<UiScriptTest::Finished> runUnderFileModes(const std::string& script) const {
    std::vector<std::string> argv{TOLMCLNT_PATH};
    if (::geteuid() == 0) {
      if (!UiScriptTest::inPath("setpriv")) return std::nullopt;
      argv.insert(argv.begin(),
                  {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-all"});
    }
    ServerTest::writeFile(path("script.txt"), script);
    return UiScriptTest::runProgram(argv, environment("script.txt"), root(), root(), kClientWaitMs);
  }

  std::string log() const { return ServerTest::readFile(path("tolmclnt.log")); }

  std::string ini(const std::string& section, const std::string& key) const {
    Vexil::Platforms::IniDocument doc;
    std::string value;
    if (doc.load(path("Server/TolsSrv.ini").c_str())) doc.read(section, key, value);
    return value;
  }
  std::uint16_t dataPort() const { return std::uint16_t(std::stoul("0" + ini("TCP Server Service", "Listen Port"))); }
  std::uint16_t controlPort() const {
    return std::uint16_t(std::stoul("0" + ini("Server Control Service", "Listen Port")));
  }

  // Every server pid a run started, from the log.
  std::vector<pid_t> serverPids() const {
    std::vector<pid_t> pids;
    const std::string text = log();
    static const std::regex started("Private server: started pid ([0-9]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), started); it != std::sregex_iterator(); ++it)
      pids.push_back(pid_t(std::stol((*it)[1])));
    return pids;
  }

private:
  Vexil::Testing::TempDir fDir{"tolmclnt"};
};

// Starts the client without waiting for it: the environment of a run is set
// in this process (each test runs in a process of its own).
inline bool startClient(const ClientHome& home, ServerTest::ChildProcess& child, const std::string& script,
                        const std::string& name) {
  const std::string scriptPath = home.path(name + ".txt");
  ServerTest::writeFile(scriptPath, script);
  for (const char* drop : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME"}) ::unsetenv(drop);
  ::setenv("TOLM_HOME", home.root().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("TOLM_UI_SCRIPT", scriptPath.c_str(), 1);
  const int out = ::open(home.path(name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool started = child.spawn({TOLMCLNT_PATH}, -1, out, out);
  ::close(out);
  ::unsetenv("TOLM_UI_SCRIPT");
  return started;
}

// Waits (inotify on the path, bounded) until the condition holds; its last answer.
template <class Condition>
bool waitOnChanges(const std::string& path, std::uint32_t mask, int ms, Condition holds) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  ::inotify_add_watch(fd, path.c_str(), mask);
  const auto deadline = ServerTest::Clock::now() + std::chrono::milliseconds(ms);
  bool held = false;
  while (!(held = holds())) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ServerTest::msLeft(deadline)) <= 0) break;
    char events[4096];
    while (::read(fd, events, sizeof events) > 0) {
    }
  }
  ::close(fd);
  return held;
}

// Waits until a file appears in the folder (bounded); true when it is there.
inline bool waitForFile(const std::string& folder, const std::string& name, int ms) {
  return waitOnChanges(folder, IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE, ms,
                       [&] { return ::access((folder + "/" + name).c_str(), F_OK) == 0; });
}

// "YYYY-MM-DD", as the protocol client reads days.
inline std::string isoDay(const Vexil::DateTime::GDateTime& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year(), day.month(), day.day());
  return text;
}

inline std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits (bounded) until the log holds the line more than `seen` times.
inline bool waitForMoreLines(const std::string& log, const std::string& line, std::size_t seen, int ms) {
  return waitOnChanges(log, IN_MODIFY | IN_CLOSE_WRITE, ms,
                       [&] { return countOf(ServerTest::readFile(log), line) > seen; });
}

// Runs the client with a script to its end (bounded); its output is the
// file "<name>.out" of the home.
inline UiScriptTest::Finished runToEnd(const ClientHome& home, const std::string& script, const std::string& name) {
  ServerTest::ChildProcess client;
  UiScriptTest::Finished f;
  if (!startClient(home, client, script, name)) return f;
  f.exitCode = client.waitExit(kClientWaitMs);
  f.err = ServerTest::readFile(home.path(name + ".out"));
  return f;
}

// Waits for a process that is not our child to end (pidfd, bounded).
inline bool waitGone(pid_t pid, int ms) {
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, ms) == 1;
  ::close(fd);
  return ended;
}

// True when no process has the pid (a zombie counts as gone only once reaped).
inline bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The stored network options, read from a copy-free open of the option database.
struct StoredOptions {
  bool opened = false;
  bool firstConnectDone = false;
  bool hasClientUuid = false;
  bool hasServerUuid = false;
  std::string tcpHost;
  std::uint16_t tcpPort = 0;
  std::string lastUser;
  std::uint32_t profiles = 0;
};

inline StoredOptions readOptions(const std::string& home) {
  StoredOptions s;
  Vexil::Odb::OdbStorage storage(Vexil::String::String((home + "/tolmopt").c_str()), 5000000, true, 8);
  if (!storage.open()) return s;
  if (auto* options = dynamic_cast<AppOptions*>(storage.getRoot())) {
    NetworkOptions* n = options->networkOptions();
    s.opened = true;
    s.firstConnectDone = n->firstConnectDone();
    s.hasClientUuid = n->hasClientUuid();
    s.hasServerUuid = n->hasServerUuid();
    s.tcpHost = n->tcpHost();
    s.tcpPort = n->tcpPort();
    s.lastUser = options->lastUser();
    s.profiles = options->profileCount();
  }
  storage.close();
  return s;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Script lines from the main window: a new user added in the users
// window, which stays open.
inline std::string addUserLines(const std::string& login, const std::string& password) {
  return "action UserAccountsAction\n"
         "wait-for UserAccountsForm 30\n"
         "click UserAccountsForm.AddUser\n"
         "expect NewUserAddForm\n"
         "set NewUserAddForm.NameEdit " + login + "\n"
         "set NewUserAddForm.PaswordEdit " + password + "\n"
         "set NewUserAddForm.AgainEdit " + password + "\n"
         "click NewUserAddForm.OkBtn\n"
         "expect UserAccountsForm\n";
}

}  // namespace ClientTest
