// A server on a disk that holds a commit's log sync for the test: the
// write-fault library (the server tests' own) preloaded, a control file
// whose rule holds the page log's next sync, a FIFO whose byte lets the held
// call go on ('f' fails it). A commit held there has its records written
// but is not yet told: ending the server then loses its answer.
#pragma once

#ifdef WRITE_FAULT_SHIM_PATH

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "E2E/ClientProcess.h"

class HeldCommitDisk {
public:
  // `control` names the control file; its FIFO and hits file lie beside it.
  explicit HeldCommitDisk(std::string control) : fControl(std::move(control)) {}

  // The server started on the folder with the library preloaded; its data
  // handler logs each request (the held call's request is read there).
  ::testing::AssertionResult start(ServerTest::ServerFolder& folder, ServerTest::ServerProcess& server) {
    fLog = folder.path("tolmsrv9x.log");
    if (::access((fControl + ".release").c_str(), F_OK) != 0 && ::mkfifo((fControl + ".release").c_str(), 0600) != 0)
      return ::testing::AssertionFailure() << "no FIFO";
    ServerTest::writeFile(fControl + ".hits", "");
    ServerTest::writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=2\n");
    ::setenv("LD_PRELOAD", WRITE_FAULT_SHIM_PATH, 1);
    ::setenv("TOLM_WRITE_FAULTS", fControl.c_str(), 1);
    const bool started = folder.start(server);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TOLM_WRITE_FAULTS");
    if (!started || !server.waitReady()) return ::testing::AssertionFailure() << "not started: " << server.stderrText();
    return ::testing::AssertionSuccess();
  }
  // Sends the command and holds the sync of its commit's log write: the
  // syncs its put makes before it (a blob log's) go through. With request
  // 129, the first sync of its put is held instead.
  ::testing::AssertionResult holdTheCommitsSync(ServerTest::ClientProcess& client, const std::string& command,
                                                int request = 130) {
    const std::string held = "processRequest(" + std::to_string(request) + ")";
    ServerTest::writeFile(fControl, "hold fdatasync /LOGS/CURRENT.LOG\n");
    if (!client.send(command)) return ::testing::AssertionFailure() << "not sent";
    for (std::size_t hits = 1; hits <= 8; ++hits) {
      if (!ServerTest::waitForLogLines(fControl + ".hits", "hold fdatasync", hits))
        return ::testing::AssertionFailure() << "no sync held";
      const auto requests = ServerTest::logLines(ServerTest::readFile(fLog), "DSL: processRequest(");
      if (!requests.empty() && requests.back().find(held) != std::string::npos) {
        ::unlink(fControl.c_str());
        return ::testing::AssertionSuccess();
      }
      if (!release('p')) return ::testing::AssertionFailure() << "the held sync could not go on";
    }
    return ::testing::AssertionFailure() << "no sync of request " << request;
  }
  // The held call goes on: 'f' fails it, any other verdict lets it through.
  bool release(char verdict) {
    const int fifo = ::open((fControl + ".release").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo < 0) return false;
    const bool written = ::write(fifo, &verdict, 1) == 1;
    ::close(fifo);
    return written;
  }

private:
  std::string fControl;
  std::string fLog;
};

#endif
