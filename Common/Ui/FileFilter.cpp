/*
 * Translates file-dialog filter strings between the pipe-separated form and Qt's form, and
 * completes file names with a default extension. parseFileFilter() turns the text into entries and
 * qtEntry() renders one entry, so toQtFileFilter() and qtFilterEntry() spell the same entry
 * identically. The functions share no state: they read views of the caller's text and return new
 * strings.
 */
#include "FileFilter.h"

namespace Ui {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Keeps empty pieces: "a||b" cut at "|" gives "a", "" and "b", and an empty text gives one empty
// piece. The pieces are views into s, so its text must outlive them.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(from));
      return out;
    }
    out.push_back(s.substr(from, at - from));
    from = at + sep.size();
  }
}

std::string qtEntry(const FileFilterEntry& e) {
  std::string patterns;
  for (const std::string& p : e.patterns) {
    if (!patterns.empty()) patterns += ' ';
    patterns += p;
  }
  return e.description + " (" + patterns + ")";
}

}  // namespace

std::vector<FileFilterEntry> parseFileFilter(std::string_view filter) {
  std::vector<FileFilterEntry> out;
  if (filter.empty()) return out;
  const auto parts = split(filter, "|");
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilterEntry e;
    e.description = std::string(parts[i]);
    for (std::string_view p : split(parts[i + 1], ";")) {
      p = trimBlanks(p);
      if (!p.empty()) e.patterns.emplace_back(p);
    }
    // An entry such as "Any|;" has no usable pattern; it matches everything instead of ending up
    // as "Any ()".
    if (e.patterns.empty()) e.patterns.emplace_back("*");
    out.push_back(std::move(e));
  }
  return out;
}

std::string toQtFileFilter(std::string_view filter) {
  std::string out;
  for (const FileFilterEntry& e : parseFileFilter(filter)) {
    if (!out.empty()) out += ";;";
    out += qtEntry(e);
  }
  return out;
}

std::string fromQtFileFilter(std::string_view qtFilter) {
  std::string out;
  if (qtFilter.empty()) return out;
  for (std::string_view entry : split(qtFilter, ";;")) {
    std::string description(entry);
    std::string patterns = "*";
    // The patterns are in the last pair of brackets, which we appended.
    const size_t open = entry.rfind(" (");
    // For "All (*.*)" the size is 9 and open is 3, so substr(5, 3) leaves "*.*" without the
    // brackets.
    if (open != std::string_view::npos && entry.back() == ')') {
      description = std::string(entry.substr(0, open));
      patterns.clear();
      for (std::string_view p : split(entry.substr(open + 2, entry.size() - open - 3), " ")) {
        if (p.empty()) continue;
        if (!patterns.empty()) patterns += ';';
        patterns += p;
      }
    }
    if (!out.empty()) out += '|';
    out += description + '|' + patterns;
  }
  return out;
}

std::string qtFilterEntry(std::string_view filter, int index) {
  const auto entries = parseFileFilter(filter);
  if (index < 0 || index >= static_cast<int>(entries.size())) return {};
  return qtEntry(entries[static_cast<size_t>(index)]);
}

std::string applyDefaultExtension(std::string_view path, std::string_view defaultExt) {
  while (!defaultExt.empty() && defaultExt.front() == '.') defaultExt.remove_prefix(1);
  std::string out(path);
  if (defaultExt.empty() || path.empty()) return out;
  const size_t slash = path.rfind('/');
  // Dots in folder names must not count: "a.b/c" with "tpj" becomes "a.b/c.tpj".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty()) return out;
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) return out;
  out += '.';
  out += defaultExt;
  return out;
}

}  // namespace Ui
