// The timesheet access managers a view or dialog holds: one reference per
// account, taken on first use and given back all at once (at close, and at
// the latest when the holder goes).
#pragma once

#include <cstdint>
#include <map>

#include "TimesheetAccessManager.h"

class Account;

namespace TodoViews {

class TimesheetAccessHold {
public:
  TimesheetAccessHold() = default;
  TimesheetAccessHold(const TimesheetAccessHold&) = delete;
  TimesheetAccessHold& operator=(const TimesheetAccessHold&) = delete;
  ~TimesheetAccessHold() { releaseAll(); }

  // The account's manager; the first call for an account takes the reference.
  AppLogic::TimesheetAccessManager* of(Account* account);
  void releaseAll();
  std::size_t size() const { return fHeld.size(); }

private:
  std::map<std::uint32_t, AppLogic::TimesheetAccessManager*> fHeld;
};

}  // namespace TodoViews
