// A global form pointer that turns null when its form is deleted, so code that
// outlives a form (timers, queued calls, the main window) never reaches a
// destroyed one.
#pragma once

#include <QPointer>

namespace Ui {

template <class T>
using GuardedPtr = QPointer<T>;

}  // namespace Ui
