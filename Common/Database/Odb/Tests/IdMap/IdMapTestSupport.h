// Shared fixtures of the id map and context tests: a private folder per test
// and a tracer that keeps the log lines of chosen trace groups.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "_debug.h"
#include "Tests/Support/CapturingTracer.h"
#include "_string.h"

namespace IdMapTest {

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "odbidmapXXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    fPath = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(fPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& name) const { return (fPath / name).string(); }
  Vexil::String::String str(const std::string& name) const { return Vexil::String::String(path(name).c_str()); }

private:
  std::filesystem::path fPath;
};

using Vexil::Testing::CapturingTracer;

}  // namespace IdMapTest
