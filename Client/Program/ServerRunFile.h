// The run file of the private server: its pid and control port, so that the
// next start of a client that crashed stops the server it left behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ClientProgram {

struct RunFileEntry {
  pid_t pid = 0;
  std::uint16_t controlPort = 0;
};

bool writeRunFile(const std::string& path, const RunFileEntry& entry);
std::optional<RunFileEntry> readRunFile(const std::string& path);

// True when pid is a running tolmsrv9x whose working folder is serverFolder,
// so a recycled pid of another program is never signalled.
bool isOurServer(pid_t pid, const std::string& serverFolder);

}  // namespace ClientProgram
