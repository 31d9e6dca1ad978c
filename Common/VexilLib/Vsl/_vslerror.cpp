#include "Vsl/_vslerror.h"

#include <cstdarg>
#include <cstdio>

#include "Vsl/_vsllexer.h"

namespace Vexil::Vsl {

void VslRuntimeErrorObserver::report(const char* format, ...) {
  // Formatted to its full length: a long text quoted in a message is not cut.
  std::string message;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    message.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(message.data(), message.size(), format, again);
    message.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  throw VslRuntimeException(std::move(message), fLexer ? fLexer->getPosition() : 0);
}

}  // namespace Vexil::Vsl
