// The end-to-end printout tests' files: what a command prints, and a file of
// the client's home kept in the build folder for a person to look at.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "ClientRun.h"

namespace ClientTest {

inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

#ifdef TOLM_TEST_OUTPUT_DIR
inline void keepInBuildFolder(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}
#endif

}  // namespace ClientTest
