/*
 * Steps a cursor through a notification list, copying the text at each move so the window can read
 * it without asking the list again.
 */
#include "NotificationSteps.h"

#include <algorithm>

#include "DbNotify.h"

namespace AppLogic {

int AccountNotificationList::count() const { return fNotifications ? int(fNotifications->size()) : 0; }

std::string AccountNotificationList::textAt(int index) const {
  if (index < 0 || index >= count()) return {};
  const Notification* n = fNotifications->at(std::uint32_t(index));
  return n ? n->getText() : std::string();
}

NotificationSteps::NotificationSteps(const NotificationList& list) : fList(list) {
  if (fList.count() > 0) fText = fList.textAt(0);
}

void NotificationSteps::next() {
  if (!canNext()) return;
  ++fCurrent;
  fText = fList.textAt(fCurrent);
  // Going back leaves this mark alone: stepping 0, 1, 2, 1 keeps it at 2.
  fFurthest = std::max(fFurthest, fCurrent);
}

void NotificationSteps::previous() {
  if (!canPrevious()) return;
  --fCurrent;
  fText = fList.textAt(fCurrent);
}

}  // namespace AppLogic
