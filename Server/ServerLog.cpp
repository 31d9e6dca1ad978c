/*
 * Formats a printf-style line completely before taking the tracer's line lock, then writes
 * location, text and line end as one unit under it. The error variant sends the same text to
 * standard error once the trace line is out.
 */
#include "ServerLog.h"

#include <mutex>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "PeerText.h"
#include "_logtracer.h"

namespace TolmServer {

namespace {

std::string formatLine(const char* format, va_list args) {
  char buffer[1024];
  va_list copy;
  va_copy(copy, args);
  // The first pass works on a copy because vsnprintf uses up its va_list, and a long text needs
  // args for a second pass.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (std::size_t(n) < sizeof buffer) return std::string(buffer, std::size_t(n));
  // One byte more for the terminator, cut off again below. A text of 1023 bytes still fits the
  // buffer; one of 1024 comes here.
  std::string text(std::size_t(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(std::size_t(n));
  return text;
}

// A line stays one line whatever its texts hold: control bytes are escaped.
void writeLine(const char* file, int line, const std::string& text) {
  const std::string shown = shownText(text);
  // One line must not take parts of another thread's line.
  std::lock_guard<std::recursive_mutex> guard(Vexil::Debug::fileTracer().lineLock());
  Vexil::Debug::DebugTracer& tracer = Vexil::Debug::currentTracer();
  tracer.location(file, line);
  // Passed as an argument, so a percent sign in the text is not read as a format.
  tracer.message("%s", shown.c_str());
  tracer.endLine();
}

}  // namespace

void serverLog(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatLine(format, args);
  va_end(args);
  writeLine(file, line, text);
}

void serverError(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatLine(format, args);
  va_end(args);
  writeLine(file, line, text);
  std::fprintf(stderr, "tolmsrv9x: %s\n", shownText(text).c_str());
  std::fflush(stderr);
}

}  // namespace TolmServer
