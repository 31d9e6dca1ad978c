// Shared pieces of the client settings tests: fixed window-system answers,
// a storage in a private folder that can be closed and reopened, and
// children that re-run the test binary (or another program) with a bounded
// wait for their exit.
#pragma once

#include <gtest/gtest.h>

#include <sys/poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClientSettingsPlatform.h"
#include "DbPageProps.h"
#include "Tests/Support/TempDir.h"
#include "_OdbMetaClass.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"

namespace SettingsTest {

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;

// A main window and a label font that differ from the built-in answers.
class FixedPlatform : public ClientSettingsPlatform {
public:
  FormBounds mainWindowBounds() const override { return bounds; }
  FontDescription defaultLabelFont() const override { return FontDescription{"Test Sans", -12, fsBold}; }
  FormBounds bounds{2, 10, 20, 480, 640};
};

// A computer without a printer: the paper answer has no paper size.
class NoPrinterPlatform : public PrintPlatform {
public:
  PaperDefaults defaultPaper() const override {
    PaperDefaults p;
    p.paperSize = 9;
    for (int i = 0; i < 4; ++i) p.margins[i] = 1000;
    p.metricMargins = 1;
    return p;
  }
};

// Installs the fixed platforms for the test's life.
class PlatformScope {
public:
  PlatformScope() {
    ClientSettingsPlatform::install(&fWindow);
    PrintPlatform::install(&fPrinter);
  }
  ~PlatformScope() {
    ClientSettingsPlatform::install(nullptr);
    PrintPlatform::install(nullptr);
  }
  FixedPlatform& window() { return fWindow; }

private:
  FixedPlatform fWindow;
  NoPrinterPlatform fPrinter;
};

constexpr std::uint32_t kMaxSize = 5000000;
constexpr std::uint32_t kLockBudget = 8;

// A client storage at a path; open() creates it when missing.
class Store {
public:
  explicit Store(std::string path) : fPath(std::move(path)) {}
  ~Store() { close(); }
  bool open() {
    fStorage = std::make_unique<OdbStorage>(Vexil::String::String(fPath.c_str()), kMaxSize, true, kLockBudget);
    return fStorage->open();
  }
  void close() {
    if (!fStorage) return;
    if (fStorage->isOpen()) {
      fStorage->commit();
      fStorage->close();
    }
    fStorage.reset();
  }
  bool reopen() {
    close();
    return open();
  }
  OdbStorage* get() const { return fStorage.get(); }
  OdbStorage* operator->() const { return fStorage.get(); }
  template <class T>
  T* find(std::uint32_t id) const {
    return dynamic_cast<T*>(fStorage->findObject(id));
  }
  template <class T>
  T* root() const {
    return dynamic_cast<T*>(fStorage->getRoot());
  }
  template <class T>
  T* named(const char* name) const {
    return dynamic_cast<T*>(fStorage->getNamedRoot(name));
  }
  // Rewrites a class's stored version, so the next open upgrades its
  // objects as if an older program had written them.
  bool setStoredVersion(const char* className, std::uint32_t version) {
    auto& table = fStorage->imp()->classTable();
    for (auto* r = table.head(); r; r = table.nextOf(r))
      if (std::strcmp(r->name(), className) == 0) {
        r->classVersion = version;
        return true;
      }
    return false;
  }

private:
  std::string fPath;
  std::unique_ptr<OdbStorage> fStorage;
};

// "key value" lines shared between parent and child.
inline void writeFacts(const std::string& path, const std::map<std::string, std::string>& facts) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& [key, value] : facts) out << key << ' ' << value << '\n';
}

inline std::map<std::string, std::string> readFacts(const std::string& path) {
  std::map<std::string, std::string> facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space != std::string::npos) facts[line.substr(0, space)] = line.substr(space + 1);
  }
  return facts;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program with extra environment entries and waits at most
// `seconds` for its end. Its exit code, 128 + the signal that ended it, -1
// when it could not start, -2 when it did not end in time (it is killed
// and reaped then).
inline int runChild(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int seconds = 120) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (pidFd >= 0) {
    pollfd p{pidFd, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, seconds * 1000);
    while (ready < 0 && errno == EINTR);
    ended = ready > 0;
    ::close(pidFd);
  }
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!ended) return -2;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Re-runs this test binary as a child that runs one registered scenario.
inline int runSelfScenario(const std::string& scenario, const std::string& folder) {
  return runChild("/proc/self/exe", {"--gtest_filter=SettingsChildProcess.Entry"},
                  {{"TOLM_SETTINGS_CHILD", scenario}, {"TOLM_SETTINGS_CHILD_FOLDER", folder}});
}

}  // namespace SettingsTest
