// The window library's plain exception: a message and nothing else, outside
// the foundation library's exception family. Controls raise it for a caller's
// error; the application's handler shows it like other errors.
#pragma once

#include <stdexcept>
#include <string>

class PlainException : public std::runtime_error {
public:
  explicit PlainException(const std::string& message) : std::runtime_error(message) {}
};
