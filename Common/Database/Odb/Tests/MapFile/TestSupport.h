// Shared fixtures of the mapped-file tests: a private temporary folder and
// raw reads of a file's bytes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "Tests/Support/TempDir.h"

namespace OdbTest {

class TempDir : public Vexil::Testing::TempDir {
public:
  TempDir() : Vexil::Testing::TempDir("odbmf") {}
  std::string file(const char* name) const { return path(name); }
};

inline std::vector<unsigned char> readFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  unsigned char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace OdbTest
