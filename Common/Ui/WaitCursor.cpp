#include "WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace Ui {

namespace {
int gDepth = 0;

bool haveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
}  // namespace

WaitCursor::WaitCursor() {
  // One override for the outermost scope: inner scopes cannot leave a stale
  // hourglass behind when something else changes the override stack.
  if (gDepth++ == 0 && haveGui()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
  if (--gDepth == 0 && haveGui()) QGuiApplication::restoreOverrideCursor();
}

int waitCursorDepth() { return gDepth; }

void beep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

}  // namespace Ui
