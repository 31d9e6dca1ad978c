// The window-layer half of the file utilities: what code written against
// the window library does with actions.
#pragma once

class QAction;

namespace FileUtil {

// Sets the action's check state to unchecked and then to checked, so that
// every control linked to it shows it checked again, whatever state a
// control was left in. The action becomes checkable (a check state is shown
// only for those). A null action is ignored.
void recheckAction(QAction* action);

}  // namespace FileUtil
