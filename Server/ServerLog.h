// The server's own log lines: written whatever the trace levels say (they
// are what an operator reads), errors echoed on standard error because the
// server has no window to show them in.
#pragma once

#include "_debug.h"

namespace TolmServer {

VEXIL_PRINTF_FORMAT(3, 4) void serverLog(const char* file, int line, const char* format, ...);
VEXIL_PRINTF_FORMAT(3, 4) void serverError(const char* file, int line, const char* format, ...);

}  // namespace TolmServer

#define SRV_LOG(...) ::TolmServer::serverLog(__FILE__, __LINE__, __VA_ARGS__)
#define SRV_ERROR(...) ::TolmServer::serverError(__FILE__, __LINE__, __VA_ARGS__)
