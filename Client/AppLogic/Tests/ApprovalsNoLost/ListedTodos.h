// The scripted client's answer listing an approval list's to-dos.
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace ApprovalsTest {

// "OK todos=[ A:300 B:120]" as to-do -> booked minutes; a repeated to-do
// counts as "twice".
inline std::map<std::string, std::string> listedTodos(const std::string& answer) {
  std::map<std::string, std::string> out;
  const auto open = answer.find('['), close = answer.find(']');
  if (open == std::string::npos || close == std::string::npos) return {{"answer", answer}};
  std::istringstream words(answer.substr(open + 1, close - open - 1));
  for (std::string word; words >> word;) {
    const auto colon = word.find(':');
    const std::string id = word.substr(0, colon);
    out[id] = out.count(id) ? "twice" : word.substr(colon + 1);
  }
  return out;
}

}  // namespace ApprovalsTest
