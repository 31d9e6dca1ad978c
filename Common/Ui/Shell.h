// The desktop shell's "open": a mail link or a web address handed to the
// program the desktop associates with it. Tests put a fake in its place.
#pragma once

#include <string>
#include <vector>

namespace Ui {

class Shell {
public:
  virtual ~Shell();
  // True when the desktop took the address (the program may still fail).
  virtual bool open(const std::string& address) = 0;
};

// The shell service; the desktop's (QDesktopServices, xdg-open on Linux)
// unless replaced.
Shell& shell();
// Replaces the service (nullptr restores the desktop's); the caller keeps
// ownership.
void setShell(Shell* s);

// Records every address and answers `result`.
class FakeShell final : public Shell {
public:
  bool open(const std::string& address) override {
    opened.push_back(address);
    return result;
  }
  std::vector<std::string> opened;
  bool result = true;
};

}  // namespace Ui
