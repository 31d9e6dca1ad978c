// Closing every view at once, and the log-out of the main window.
#include "MainLogic.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

namespace {

// Raised around the closing loop below, or from outside through the setter; while it is up,
// closeMdiChildForms returns true at once.
bool gClosingMdiChildren = false;

DesktopView& childAt(DesktopViews& views, int index) {
  DesktopView* view = views.mdiChild(index);
  VEXIL_ASSERT(view != nullptr, "mdiChild != 0");
  return *view;
}

}  // namespace

bool closingMdiChildren() { return gClosingMdiChildren; }
void setClosingMdiChildren(bool on) { gClosingMdiChildren = on; }

// Asks in index order and stops at the first refusal, so views behind it are not asked. With no
// main window installed the answer is yes.
bool canCloseMdiChildForms() {
  DesktopViews* views = DesktopViews::current();
  if (!views) return true;
  for (int i = 0; i < views->mdiChildCount(); ++i)
    if (!childAt(*views, i).canClose()) return false;
  return true;
}

void onCloseMdiChildForms() {
  DesktopViews* views = DesktopViews::current();
  if (!views) return;
  for (int i = 0; i < views->mdiChildCount(); ++i) childAt(*views, i).onClose();
}

bool closeMdiChildForms() {
  VTRACE(1, "closeMdiChildForms()");
  // A call made from a view's own onClose ends here, leaving the outer loop as the only one that
  // destroys views.
  if (gClosingMdiChildren) return true;
  if (!canCloseMdiChildForms()) return false;
  DesktopViews* views = DesktopViews::current();
  if (!views) return true;
  gClosingMdiChildren = true;
  try {
    // Index 0 is read anew each round because destroyView takes that child out: three views give
    // counts 3, 2, 1, 0. A count that did not drop would loop for ever, hence the assertion.
    for (int count = views->mdiChildCount(); count > 0;) {
      DesktopView& view = childAt(*views, 0);
      view.onClose();
      views->destroyView(&view);
      const int left = views->mdiChildCount();
      VEXIL_ASSERT(left < count, "mdiChildCount() decreases");
      count = left;
    }
  } catch (...) {
    // The flag must not stay up: every later close would skip its question.
    gClosingMdiChildren = false;
    throw;
  }
  gClosingMdiChildren = false;
  return true;
}

void logout() {
  VTRACE(1, "logout()");
  DesktopViews* views = DesktopViews::current();
  if (!views || !views->profileRoot()) return;
  // Comes before the closing, as saveDesktop can only record views that are still open.
  views->saveLayout();
  if (!closeMdiChildForms()) {
    VTRACE(1, "logout(): a view refused to close: still logged in.");
    return;
  }
  views->logoutSession();
  views->showLoggedOut();
}

}  // namespace AppLogic
