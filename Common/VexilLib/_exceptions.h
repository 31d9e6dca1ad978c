// The library's exception family. Internal errors (broken invariants, bad
// values, stream and platform failures) derive from VexilLibExceptionT; errors
// meant for the user (archives, storage, synchronisation, domain rules) derive
// from UserExceptionT. Callers tell them apart by class and read the message.
#pragma once

#include <exception>
#include <string>

namespace Vexil::Exceptions {

class ExceptionBase : public std::exception {
public:
  explicit ExceptionBase(const char* message) : fMessage(message ? message : "") {}
  explicit ExceptionBase(std::string message) : fMessage(std::move(message)) {}
  ExceptionBase(const ExceptionBase&) = default;
  ExceptionBase& operator=(const ExceptionBase&) = default;
  ~ExceptionBase() override = default;

  const char* what() const noexcept override { return fMessage.c_str(); }
  const char* message() const noexcept { return fMessage.c_str(); }
  // Kept for callers that pass it on to help lookup; the system leaves it 0.
  int helpContext() const noexcept { return 0; }

private:
  // A std::string rather than the library string: exceptions cross threads,
  // and the library string's reference count is not atomic.
  std::string fMessage;
};

template <class Placeholder>
class VexilLibExceptionT : public ExceptionBase {
public:
  using ExceptionBase::ExceptionBase;
};

template <class Placeholder>
class UserExceptionT : public ExceptionBase {
public:
  using ExceptionBase::ExceptionBase;
};

using VexilLibException = VexilLibExceptionT<int>;
using UserException = UserExceptionT<int>;

}  // namespace Vexil::Exceptions
