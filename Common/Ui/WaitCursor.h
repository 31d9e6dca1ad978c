// The hourglass while a command works. Scopes nest: the arrow comes back when
// the outermost one ends.
#pragma once

namespace Ui {

class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// How many wait scopes are open now.
int waitCursorDepth();

// The system's warning sound.
void beep();

}  // namespace Ui
