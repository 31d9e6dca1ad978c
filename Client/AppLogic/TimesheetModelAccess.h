// The model's questions about a to-do's timesheet (its value over a period,
// a day's time when the day is approved), answered by the timesheet access
// manager of the to-do's account. The client installs one for its profile.
#pragma once

#include <cstdint>
#include <map>

#include "ProjectModel.h"

namespace AppLogic {

class TimesheetAccessManager;

class TimesheetModelAccess : public TimesheetAccess {
public:
  // The query's option byte is the totals' mode.
  Vexil::Containers::PolyVar value(const Vexil::Sync::SyncObject* todo, const TimesheetValueQuery& query,
                                   std::uint16_t valueId) override;
  Vexil::DateTime::GTimeDuration dayTimeTotal(const Vexil::Sync::SyncObject* todo, std::int32_t day) override;
  void get(const Vexil::Sync::SyncObject* todo) override;
  void release(const Vexil::Sync::SyncObject* todo) override;

private:
  struct Hold {
    TimesheetAccessManager* manager = nullptr;
    int count = 0;
  };
  // The managers taken through get, by account id; an account's entry stays
  // when its count falls to 0 (a report asks for the same few accounts
  // over and over).
  Hold& holdOf(std::uint32_t accountId);
  std::map<std::uint32_t, Hold> fHeld;
  Hold* fLast = nullptr;
  std::uint32_t fLastId = 0;
};

}  // namespace AppLogic
