// The answer of the test client's "sum" for a content its "fill" made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ClientSession.h"

namespace ServerTest {

inline std::string patternSum(std::uint32_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> content(size);
  for (std::uint32_t i = 0; i < size; ++i) content[i] = E2EClient::patternByte(i, seed);
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016llX",
                static_cast<unsigned long long>(E2EClient::contentHash(content.data(), content.size())));
  return "OK size=" + std::to_string(size) + " hash=" + hash;
}

}  // namespace ServerTest
