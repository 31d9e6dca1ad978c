// Shared fixtures of the id map and context tests: a private folder per test
// and a tracer that keeps the log lines of chosen trace groups.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "_debug.h"
#include "_string.h"

namespace IdMapTest {

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "odbidmapXXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    fPath = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(fPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& name) const { return (fPath / name).string(); }
  Vexil::String::String str(const std::string& name) const { return Vexil::String::String(path(name).c_str()); }

private:
  std::filesystem::path fPath;
};

// Installs itself and sets the given trace groups to level 1 while alive.
class CapturingTracer final : public Vexil::Debug::DebugTracer {
public:
  explicit CapturingTracer(std::vector<std::string> groups, int level = 1) {
    TempDir dir;
    const std::string ini = dir.path("levels.trf");
    {
      std::ofstream out(ini);
      out << "[unit_debug_levels]\n";
      for (const auto& g : groups) out << g << "=" << level << "\n";
    }
    Vexil::Debug::DbgGroupRegister::readLevels(ini.c_str());
    Vexil::Debug::setCurrentTracer(this);
  }
  ~CapturingTracer() override {
    Vexil::Debug::setCurrentTracer(nullptr);
    Vexil::Debug::DbgGroupRegister::readLevels("");
  }

  void location(const char*, int) override {}
  VEXIL_PRINTF_FORMAT(2, 3) void message(const char* format, ...) override {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    fCurrent += buf;
  }
  void endLine() override {
    lines.push_back(fCurrent);
    fCurrent.clear();
  }
  void assertionFailed(const char*, int, const char*, const char*) override {}
  void closeLog() override {}
  void reopenLog() override {}
  void dtraceLocation(const char*, int) override {}
  VEXIL_PRINTF_FORMAT(2, 3) void dtraceMessage(const char*, ...) override {}
  void dtraceEnter() override {}
  void dtraceLeave() override {}
  int dumpDTrace() override { return 0; }

  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  std::vector<std::string> lines;

private:
  std::string fCurrent;
};

}  // namespace IdMapTest
