// The formula language's error channel. Every language error, whether found
// by the lexer, an operator or the parser, goes through one observer that
// throws VslRuntimeException with the position of the current token.
#pragma once

#include <cstdint>
#include <string>

#include "_debug.h"
#include "_exceptions.h"

namespace Vexil::Vsl {

class VslLexer;

// An error of the language, carrying its message.
class VslException : public Exceptions::VexilLibExceptionT<int> {
public:
  using VexilLibExceptionT<int>::VexilLibExceptionT;
};

// A language error at a position of the formula text.
class VslRuntimeException : public VslException {
public:
  VslRuntimeException(std::string message, std::int32_t position)
      : VslException(std::move(message)), fPosition(position) {}
  std::int32_t getPosition() const noexcept { return fPosition; }

private:
  std::int32_t fPosition;
};

class VslRuntimeErrorObserver {
public:
  VslRuntimeErrorObserver() = default;
  VslRuntimeErrorObserver(const VslRuntimeErrorObserver&) = delete;
  VslRuntimeErrorObserver& operator=(const VslRuntimeErrorObserver&) = delete;
  virtual ~VslRuntimeErrorObserver() = default;

  // Formats the message printf-style (user texts only ever as arguments) and
  // throws VslRuntimeException at the lexer's current token position.
  // Not virtual, so that the compiler knows it never returns.
  [[noreturn, gnu::format(printf, 2, 3)]] void report(const char* format, ...);

  void setLexer(const VslLexer* lexer) noexcept { fLexer = lexer; }
  const VslLexer* getLexer() const noexcept { return fLexer; }

private:
  const VslLexer* fLexer = nullptr;
};

}  // namespace Vexil::Vsl
