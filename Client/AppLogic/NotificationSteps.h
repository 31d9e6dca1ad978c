// The notification window's stepping: which notification is shown, how far
// the user has read, and when Next and Previous apply. The window binds its
// memo and buttons to it.
#pragma once

#include <string>

class AccountNotifications;

namespace AppLogic {

// The notifications being shown, by index.
class NotificationList {
public:
  virtual ~NotificationList() = default;
  virtual int count() const = 0;
  virtual std::string textAt(int index) const = 0;
};

// An account's pending notifications (not owned).
class AccountNotificationList : public NotificationList {
public:
  explicit AccountNotificationList(const AccountNotifications* notifications) : fNotifications(notifications) {}
  int count() const override;
  std::string textAt(int index) const override;

private:
  const AccountNotifications* fNotifications;
};

class NotificationSteps {
public:
  // Shows the first notification (none for an empty list).
  explicit NotificationSteps(const NotificationList& list);

  bool canNext() const { return fCurrent + 1 < fList.count(); }
  bool canPrevious() const { return fCurrent > 0; }
  // Each does nothing when it does not apply.
  void next();
  void previous();

  int current() const { return fCurrent; }
  // The highest index shown so far.
  int furthest() const { return fFurthest; }
  const std::string& text() const { return fText; }

private:
  const NotificationList& fList;
  int fCurrent = 0;
  int fFurthest = 0;
  std::string fText;
};

}  // namespace AppLogic
