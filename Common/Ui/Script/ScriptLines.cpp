/*
 * Turns script text into a list of Line records, or into one error naming the first bad line.
 * parseScript() cuts the text into lines, looks the first word up in the command table and hands
 * the remaining words to parseArguments(), which fills the fields that command uses. The helpers
 * work on views into the caller's text, but what a Line keeps is copied into strings, so the text
 * may go once parsing is over.
 */
#include "ScriptLines.h"

#include <charconv>

namespace Ui::Script {

namespace {

struct CommandName {
  const char* name;
  Command command;
};

// Names are matched exactly, case included. The table serves both directions: parsing looks up the
// command, and commandName() finds the name for messages.
constexpr CommandName kCommands[] = {
    {"expect", Command::Expect}, {"set", Command::Set},         {"check", Command::Check},
    {"select", Command::Select}, {"click", Command::Click},     {"answer", Command::Answer},
    {"action", Command::Action}, {"menu", Command::Menu},       {"key", Command::Key},
    {"drag", Command::Drag},     {"wait-for", Command::WaitFor}, {"shot", Command::Shot},
    {"close", Command::Close},   {"wait-file", Command::WaitFile}, {"select-also", Command::SelectAlso},
    {"popup", Command::Popup},   {"spin", Command::Spin},       {"dblclick", Command::DblClick},
};

// Counting the carriage return as blank lets files with CRLF line ends parse like those with LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first word of s; s keeps the rest, leading blanks removed.
std::string_view takeWord(std::string_view& s) {
  std::size_t end = 0;
  while (end < s.size() && !isBlank(s[end])) ++end;
  std::string_view word = s.substr(0, end);
  s = trim(s.substr(end));
  return word;
}

bool toInt(std::string_view word, int& value) {
  const char* end = word.data() + word.size();
  // The whole word must be used up, so "12x" fails, as does a number too large for int. from_chars
  // takes a minus but no plus sign, which is why callers remove a leading '+' first.
  auto [p, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && p == end && !word.empty();
}

// Fills line from the words after the command; answers what is wrong, or "".
std::string parseArguments(Line& line, std::string_view rest) {
  const Command c = line.command;
  if (c == Command::Answer) {
    // The result is the last word and all before it is the message, so a message may contain
    // blanks: "Save changes? yes" gives the text "Save changes?" and the result "yes".
    const std::size_t lastBlank = rest.find_last_of(" \t");
    if (lastBlank == std::string_view::npos) return "answer needs a message and a result";
    line.text = std::string(trim(rest.substr(0, lastBlank)));
    line.result = std::string(rest.substr(lastBlank + 1));
    return {};
  }
  if (c == Command::Action || c == Command::Menu || c == Command::Shot) {
    if (rest.empty()) return std::string(commandName(c)) + " needs an argument";
    line.text = std::string(rest);
    return {};
  }
  const std::string_view target = takeWord(rest);
  if (target.empty()) return std::string(commandName(c)) + " needs a form";
  if (addressesControl(c)) {
    // The first dot divides the two, so "Main.grid.col" is form Main with control "grid.col".
    const std::size_t dot = target.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == target.size())
      return std::string(commandName(c)) + " needs FORM.CONTROL, not '" + std::string(target) + "'";
    line.form = std::string(target.substr(0, dot));
    line.control = std::string(target.substr(dot + 1));
  } else {
    line.form = std::string(target);
  }
  switch (c) {
    case Command::Set:
    case Command::Click:
    case Command::DblClick:
    // The rest may be empty here: set then gets an empty text, and the other three get no point
    // name.
    case Command::Popup: line.text = std::string(rest); return {};
    case Command::Spin: {
      std::string_view steps = takeWord(rest);
      if (!steps.empty() && steps[0] == '+') steps.remove_prefix(1);
      // Zero steps are refused, as is a word that is not a whole number.
      if (!toInt(steps, line.values[0]) || line.values[0] == 0) return "spin needs a number of steps (+3, -2)";
      break;
    }
    case Command::Select:
    case Command::SelectAlso:
    case Command::Key:
      if (rest.empty()) return std::string(commandName(c)) + " needs an argument after the control";
      line.text = std::string(rest);
      return {};
    case Command::Check:
      if (rest != "0" && rest != "1") return "check needs 0 or 1";
      line.values[0] = rest == "1";
      return {};
    case Command::Drag: {
      // Offsets may carry a sign ("+48").
      auto number = [](std::string_view w, int& v) {
        if (!w.empty() && w[0] == '+') w.remove_prefix(1);
        return toInt(w, v);
      };
      // A point the control names, moved by DX DY ("bar3.end +48 +0").
      std::string_view first = takeWord(rest);
      int x = 0;
      // A first word that is not a number is taken as a point name. Only values 2 and 3 are filled
      // then, the same places that hold the end position in the four-number form. A missing word
      // skips this branch and fails in the loop below.
      if (!first.empty() && !number(first, x)) {
        line.text = std::string(first);
        for (int i = 2; i < 4; ++i)
          if (!number(takeWord(rest), line.values[i])) return "drag POINT needs two whole numbers DX DY";
        break;
      }
      for (int i = 0; i < 4; ++i)
        if (!number(i == 0 ? first : takeWord(rest), line.values[i]))
          return "drag needs four whole numbers X1 Y1 X2 Y2";
      break;
    }
    case Command::WaitFor:
    case Command::WaitFile:
      // The seconds are optional but must be above 0, since the driver reads 0 as no bound given
      // and uses its own.
      if (!rest.empty() && (!toInt(takeWord(rest), line.values[0]) || line.values[0] <= 0))
        return std::string(commandName(c)) + " takes a number of seconds after the " +
               (c == Command::WaitFor ? "form" : "file");
      break;
    default: break;
  }
  // Reached by the commands that break out of the switch because they take a fixed number of
  // words. Those that use the whole rest of the line have returned already.
  if (!rest.empty()) return "unexpected '" + std::string(rest) + "' at the end";
  return {};
}

}  // namespace

const char* commandName(Command c) {
  for (const CommandName& n : kCommands)
    if (n.command == c) return n.name;
  return "?";
}

// Decides whether parseArguments() splits the target at the dot. A command not listed here gets
// the whole word as its form and no control.
bool addressesControl(Command c) {
  switch (c) {
    case Command::Set:
    case Command::Check:
    case Command::Select:
    case Command::SelectAlso:
    case Command::Click:
    case Command::DblClick:
    case Command::Popup:
    case Command::Spin:
    case Command::Key:
    case Command::Drag: return true;
    default: return false;
  }
}

Parsed parseScript(std::string_view text) {
  Parsed parsed;
  int number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // Blank and comment lines are counted too, so the number agrees with the line in the script
    // file.
    ++number;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view rest = trim(text.substr(pos, end - pos));
    // When the last line has no newline this goes one past the end, which ends the loop.
    pos = end + 1;
    // '#' starts a comment only as the first character after blanks; further along it is part of
    // the arguments.
    if (rest.empty() || rest.front() == '#') continue;
    Line line;
    line.number = number;
    line.source = std::string(rest);
    const std::string_view word = takeWord(rest);
    bool known = false;
    for (const CommandName& n : kCommands)
      if (word == n.name) {
        line.command = n.command;
        known = true;
      }
    const std::string error =
        known ? parseArguments(line, rest) : "unknown command '" + std::string(word) + "'";
    if (!error.empty()) {
      // All or nothing: the good lines before the fault are dropped, so half a script cannot be
      // run.
      parsed.lines.clear();
      parsed.error = "line " + std::to_string(number) + ": " + error;
      return parsed;
    }
    parsed.lines.push_back(std::move(line));
  }
  return parsed;
}

}  // namespace Ui::Script
