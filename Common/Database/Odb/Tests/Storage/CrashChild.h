// Runs a piece of a crash test in a forked child. The child never returns
// into the test runner: it ends with _exit, either at an injected crash
// point, with the code the body returns, or with 3 when the body threw.
// Open storage files must be closed before the fork (their locks belong to
// the open file, which the child would share).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace OdbTest {

// The child's exit code, or 128 + the signal that ended it; -1 when the
// fork failed.
template <class Body>
int runInChild(Body&& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int code = 3;
    try {
      code = body();
    } catch (...) {
      code = 3;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace OdbTest
