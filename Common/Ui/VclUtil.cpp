#include "VclUtil.h"

#include <QAction>

namespace FileUtil {

void recheckAction(QAction* action) {
  if (!action) return;
  action->setCheckable(true);
  // Two real changes: linked controls take the state from the action twice
  // and end up checked, even when the action was checked already.
  action->setChecked(false);
  action->setChecked(true);
}

}  // namespace FileUtil
