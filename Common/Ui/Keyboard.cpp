/*
 * Answers modifier queries through one replaceable keyboard, falling back to the Qt one when none
 * is set. ScopedKeyboard restores the keyboard it found, so nested scopes must end in reverse
 * order.
 */
#include "Keyboard.h"

#include <QGuiApplication>

namespace Ui {

namespace {

class QtKeyboard final : public Keyboard {
public:
  ShiftState modifiers() const override {
    // Without an application object there is nothing to query; no key counts as held.
    if (!QGuiApplication::instance()) return 0;
    Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    ShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    return s;
  }
};

QtKeyboard gQtKeyboard;
Keyboard* gKeyboard = nullptr;

}  // namespace

Keyboard::~Keyboard() = default;

Keyboard& keyboard() { return gKeyboard ? *gKeyboard : gQtKeyboard; }
void setKeyboard(Keyboard* k) { gKeyboard = k; }
bool isShiftKeyDown() { return keyboard().isShiftDown(); }

ScopedKeyboard::ScopedKeyboard(Keyboard& k) : fPrevious(gKeyboard) { gKeyboard = &k; }
ScopedKeyboard::~ScopedKeyboard() { gKeyboard = fPrevious; }

}  // namespace Ui
