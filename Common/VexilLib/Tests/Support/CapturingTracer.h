// Test tracers shared by every test folder: they keep the finished log lines
// so a test can check what a unit traced.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "_debug.h"

namespace Vexil::Testing {

// Keeps each finished line (the location is not recorded).
class RecordingTracer : public Debug::DebugTracer {
public:
  void location(const char*, int) override {}
  VEXIL_PRINTF_FORMAT(2, 3) void message(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n > 0) {
      std::string text(static_cast<std::size_t>(n) + 1, '\0');
      std::vsnprintf(text.data(), text.size(), format, args);
      text.resize(static_cast<std::size_t>(n));
      fCurrent += text;
    }
    va_end(args);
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
  bool hasLineStarting(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // Every line, each ended by a newline: for failure messages.
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }

  std::vector<std::string> lines;

private:
  std::string fCurrent;
};

// Installed as the current tracer while alive. Given trace group names, it
// also raises those groups to `level` and sets every level back to 0 after.
class CapturingTracer final : public RecordingTracer {
public:
  CapturingTracer() { Debug::setCurrentTracer(this); }
  explicit CapturingTracer(const std::vector<std::string>& groups, int level = 1) : fRaisedLevels(true) {
    char path[] = "/tmp/vexil-levels-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) {
      std::string text = "[unit_debug_levels]\n";
      for (const auto& g : groups) text += g + "=" + std::to_string(level) + "\n";
      const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      if (written) Debug::DbgGroupRegister::readLevels(path);
      ::unlink(path);
    }
    Debug::setCurrentTracer(this);
  }
  ~CapturingTracer() override {
    Debug::setCurrentTracer(nullptr);
    if (fRaisedLevels) Debug::DbgGroupRegister::readLevels("");
  }

private:
  bool fRaisedLevels = false;
};

}  // namespace Vexil::Testing
