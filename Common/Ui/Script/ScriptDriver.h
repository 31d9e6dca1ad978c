// The UI script driver, in builds with test hooks: runs the lines of a script
// one at a time whenever the program is idle, answers message boxes from its
// `answer` lines, and ends the program with one line naming the fault when a
// line cannot be carried out or a dialog opens that the script does not
// address. Each line carried out is logged, one line each.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ScriptLines.h"

namespace Ui::Script {

// The exit code of a failed script run (2 is the missing display).
constexpr int kScriptFailedExitCode = 3;

struct DriverOptions {
  std::string folder;           // where relative shot and file paths start
  // How long expect, wait-for and answer wait, on the layer's clock: a bound
  // for a dialog that never comes, generous enough for a loaded machine.
  std::int64_t waitMs = 30000;
  // One line a step; standard error when empty.
  std::function<void(const std::string&)> log;
  // The failure line; when empty it goes to standard error and the program
  // ends with kScriptFailedExitCode at once.
  std::function<void(const std::string&)> fail;
};

class Driver {
public:
  Driver(std::vector<Line> lines, DriverOptions options);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Installs the prompts that answer from the script, watches modal windows
  // and runs the first line once the event loop runs.
  void start();
  bool finished() const;

  // A question from the prompts: the result word of the first pending
  // `answer` line that matches it; nothing when none does (the run failed).
  // what names the kind of dialog for the log.
  std::optional<std::string> answer(std::string_view what, std::string_view text, std::string_view caption);
  // Fails the run on the `answer` line taken last (a result that does not fit).
  void failAnswer(const std::string& why);
  const std::string& folder() const;

private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
};

// Whether an `answer` line's message part matches a question: "*" matches
// all, a number matches that number standing alone in the text or caption,
// other text a part of either, case ignored.
bool answerMatches(std::string_view pattern, std::string_view text, std::string_view caption);

// Reads the script file and starts a driver that lives until exit; a file that
// cannot be read or has a bad line ends the program with one line.
void startScriptFile(const std::string& path);

}  // namespace Ui::Script
