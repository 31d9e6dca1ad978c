// What the watcher checks on a document's copy: whether it would run rather
// than open, and the mark that tells a changed file (time, size, content).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LaunchPlan;

namespace DocFileChecks {

// A program, installer or launcher by MIME type, name or first bytes (ELF,
// DOS and Windows programs, "#!").
bool isExecutableType(const std::string& path, std::string_view mimeType);

// The program of a command that runs what it is given rather than showing
// it: a loader or interpreter (wine, java, javaws, mono, a shell, python,
// perl, ruby, node, ...) or a terminal; "" for any other program. Wrappers
// such as env are looked through.
std::string codeRunnerOf(const std::vector<std::string>& command);

// The question to ask before the plan runs, naming the file (its real name)
// and its type; "" when the file opens like any document: neither its type
// nor its program runs code.
std::string openQuestion(const LaunchPlan& plan);

// Text fit to show the user: control characters and the characters that
// reorder text (bidirectional marks, embeddings, overrides, isolates) go.
std::string displayText(std::string_view text);

struct FileMark {
  bool exists = false;
  std::int64_t mtimeNs = 0;
  std::int64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const FileMark&) const = default;
};
// Read without following a link; a missing file gives exists == false.
FileMark markOf(const std::string& path);

// The copy's file name: the document's name and its file-name text reduced
// to one safe base name, at most kMaxNameBytes long with the extension kept.
inline constexpr std::size_t kMaxNameBytes = 120;
std::string watchedFileName(std::string_view name, std::string_view fileNameText);

// "a","b": each name quoted, inner quotes doubled, commas between.
std::string quotedCommaText(const std::string* names, std::size_t count);

}  // namespace DocFileChecks
