// What a document template gives a new document: its texts, its flag and
// a reader over its content (DocTemplate::fillSource fills it in).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct DocTemplateSource {
  std::string typeName;
  std::string fileName;
  std::uint8_t isFile = 0;
  std::uint32_t size = 0;
  // Reads up to `count` bytes at the current position; answers the count read.
  std::function<int(void* buffer, int count)> read;
};
