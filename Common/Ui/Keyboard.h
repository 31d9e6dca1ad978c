// Keyboard state and key codes. Commands ask the keyboard service for the
// modifier state (Shift held asks for a dialog, Ctrl marks rows); tests put a
// fake in its place, because the offscreen platform never reports a key held.
#pragma once

namespace Ui {

// Modifier and mouse-button state of an input event.
enum ShiftFlag : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};
using ShiftState = unsigned;

enum class MouseButton { Left, Right, Middle };

// Virtual key codes as the window system numbers them; letters and digits are
// their upper-case characters.
namespace Keys {
constexpr int Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
              Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24,
              Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E,
              Apps = 0x5D, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D, F1 = 0x70, F2 = 0x71;
}

class Keyboard {
public:
  virtual ~Keyboard();
  // The modifiers held now (ssShift, ssAlt, ssCtrl).
  virtual ShiftState modifiers() const = 0;
  bool isShiftDown() const { return modifiers() & ssShift; }
  bool isCtrlDown() const { return modifiers() & ssCtrl; }
  bool isAltDown() const { return modifiers() & ssAlt; }
};

class FakeKeyboard final : public Keyboard {
public:
  ShiftState modifiers() const override { return fModifiers; }
  void setModifiers(ShiftState m) { fModifiers = m; }

private:
  ShiftState fModifiers = 0;
};

// The keyboard service; the Qt one unless replaced.
Keyboard& keyboard();
// Replaces the service (nullptr restores the Qt one); the caller keeps ownership.
void setKeyboard(Keyboard* k);
bool isShiftKeyDown();

class ScopedKeyboard {
public:
  explicit ScopedKeyboard(Keyboard& k);
  ~ScopedKeyboard();
  ScopedKeyboard(const ScopedKeyboard&) = delete;
  ScopedKeyboard& operator=(const ScopedKeyboard&) = delete;

private:
  Keyboard* fPrevious;
};

}  // namespace Ui
