// The project information dialog's rules without widgets: how a working day
// or week shows as hours and minutes and is stored back, the check that runs
// before anything is written, and the OK writes in their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "_datetime.h"

class Account;
class DocStateModel;
class Project;
class ProjectView;
class TaskStateModel;
namespace Vexil::Sync {
class SyncObject;
}

namespace ProjectDialogs {

struct HoursMinutes {
  int hours = 0;
  int minutes = 0;
};

// Hours as a 32-bit float of days × 24 + ms / 3600000, truncated; minutes
// from the rest with 0.1 added against the float's error (8 h 20 min shows
// "8" and "20", not "19").
HoursMinutes hoursMinutesOf(const Vexil::DateTime::GTimeDuration& d);

// A non-empty text of digits only; anything else is no whole number.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// hours + minutes with the carry in days; a zero result is `fallback`.
Vexil::DateTime::GTimeDuration durationOf(std::int64_t hours, std::int64_t minutes,
                                          const Vexil::DateTime::GTimeDuration& fallback);

// What the dialog's controls hold when OK is pressed.
struct ProjectInfoValues {
  std::string name;
  Vexil::DateTime::GDateTime start;
  Vexil::DateTime::GDateTime finish;
  std::string minuteUnit, hourUnit, dayUnit, weekUnit, delimiter;
  std::string dayHours, dayMinutes, weekHours, weekMinutes;
  Vexil::Sync::SyncObject* publicGroup = nullptr;  // null for "[NONE]"
  bool bau = false;
  // Chosen only for a new project; null leaves the project's model.
  TaskStateModel* taskModel = nullptr;
  DocStateModel* docModel = nullptr;
  bool managersChanged = false;
  std::vector<Account*> managers;
};

// The four unit words are each non-empty and differ from one another: a
// unit-less duration of the project reads as one of them, so an empty or
// shared word would change what every stored duration text means. The
// position (0 minute, 1 hour, 2 day, 3 week) of the first that is not,
// else -1.
int badUnitWord(const ProjectInfoValues& values);

// The four hour and minute texts are whole numbers. Checked before any
// write, so a bad text neither stores a part of the dialog nor freezes a
// state model for nothing.
bool durationsValid(const ProjectInfoValues& values);

// The writes of OK inside the caller's transaction block, in the dialog's
// order (state models, managers, dates, name, group, units, durations,
// default view, BAU flag). The chosen state models are marked in use here,
// with the rest, so they freeze only when the whole OK is stored. The
// default view becomes a fresh copy of `viewCopy` (none for null).
void writeProjectInfo(Project* project, const ProjectInfoValues& values, ProjectView* viewCopy);

// Managers: a former manager (right 2) not in `managers` loses the
// project's write right, keeping right 3 while it still holds task entries;
// other entries (task managers with right 3) stay. Each manager gets write
// access.
void writeManagers(Project* project, const std::vector<Account*>& managers);

// The accounts with write access to the project, in list order; the
// current account when there is none.
std::vector<Account*> managersOf(Project* project, Account* current);

// A copy of the project's default view (null when it has none), made in
// the project's storage and group, for the dialog to change.
ProjectView* copyDefaultView(Project* project);
// A new empty view in the project's storage and group.
ProjectView* newViewFor(Project* project);

}  // namespace ProjectDialogs
