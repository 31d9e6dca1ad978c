// What a committing thread of the group-commit tests noted as it was told:
// one word and round per line, written before the power or the disk fails,
// read back after the next open.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace GroupCommitTest {

struct Told {
  int done = 0;     // the last round whose commit returned
  int pending = 0;  // the round under way
  int failed = 0;   // the round told failed
  int unknown = 0;  // the round told unknown
  std::uint32_t seen = 0;  // the highest neighbour value read
  std::map<int, std::uint32_t> made;  // the new item of each round
};

inline Told readTold(const std::string& path) {
  Told told;
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    std::uint32_t value = 0;
    in >> value;
    if (word == "saw") {
      told.seen = std::max(told.seen, value);
    } else if (word == "pending") {
      in >> told.made[int(value)];
      told.pending = int(value);
    } else if (word == "failed") {
      told.failed = int(value);
    } else if (word == "unknown") {
      told.unknown = int(value);
    } else {
      told.done = int(value);
    }
  }
  return told;
}

}  // namespace GroupCommitTest
