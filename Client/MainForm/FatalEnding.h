// The last-resort end of the client: an exception that escapes the start,
// the message loop or the end is logged, the terminate notice is shown, and
// the program ends with exit code 0.
#pragma once

#include <functional>

namespace ClientProgram {

// Runs `body` and answers its exit code; after an escaped exception, the
// fatal-error ending's code.
int runToFatalEnding(const std::function<int()>& body);

}  // namespace ClientProgram
