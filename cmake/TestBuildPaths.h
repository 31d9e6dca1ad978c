// Where a test finds the build folder and the programs built there. Every
// test source gets this header through the compiler's -include option.
//
// The paths are looked up when the test runs instead of being compiled in,
// so that the test objects do not depend on where the project was cloned and
// the compiler cache can hand them to every clone on the machine.
#pragma once

#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace TolmTestPaths {

// The build folder: the nearest folder above the running program that holds
// CMakeCache.txt.
inline const std::string& buildDir() {
  static const std::string dir = [] {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, std::size_t(n)) : std::string();
    for (auto slash = folder.find_last_of('/'); slash != std::string::npos && slash > 0;
         slash = folder.find_last_of('/')) {
      folder.resize(slash);
      if (::access((folder + "/CMakeCache.txt").c_str(), F_OK) == 0) return folder;
    }
    return std::string(".");
  }();
  return dir;
}

// A file below the build folder; the text lives as long as the program.
inline const char* buildPath(const char* relative) {
  static std::mutex guard;
  static std::map<std::string, std::string> paths;
  const std::lock_guard<std::mutex> lock(guard);
  return paths.try_emplace(relative, buildDir() + "/" + relative).first->second.c_str();
}

}  // namespace TolmTestPaths
