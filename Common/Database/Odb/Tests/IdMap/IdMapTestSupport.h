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
#include "Tests/Support/TempDir.h"

namespace IdMapTest {

class TempDir : public Vexil::Testing::TempDir {
public:
  TempDir() : Vexil::Testing::TempDir("odbidmap") {
    if (!ok()) ADD_FAILURE() << "mkdtemp failed";
  }
  Vexil::String::String str(const std::string& name) const { return Vexil::String::String(path(name).c_str()); }
};

using Vexil::Testing::CapturingTracer;

}  // namespace IdMapTest
