// The fields of one line of a timesheet export: commas inside quotes kept,
// the quotes and the line's CR dropped.
#pragma once

#include <string>
#include <vector>

namespace TodoViewTest {

inline std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted)
      out.emplace_back();
    else if (c != '"' && c != '\r')
      out.back() += c;
  }
  return out;
}

}  // namespace TodoViewTest
