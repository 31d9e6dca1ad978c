// Object ids as the model's texts show them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string hexId(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", unsigned(id));
  return text;
}
