/*
 * Converts between a project's stored settings and the texts, account list and view copy that a
 * dialog edits. Reading goes through hoursMinutesOf, managersOf and copyDefaultView; writing goes
 * through writeProjectInfo, which uses writeManagers and durationOf. badUnitWord and
 * durationsValid only judge the values, and writeProjectInfo calls neither, so a caller has to run
 * them before it starts writing.
 */
#include "ProjectInfoRules.h"

#include <algorithm>
#include <charconv>

#include "AccessRights.h"
#include "DbAccounts.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "ProjectModel.h"
#include "WorkingTime.h"
#include "DbStateModel.h"
#include "ProjectViews.h"

namespace ProjectDialogs {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Seconds and milliseconds are not shown. A 40-hour week is held as 1 day and 57600000 ms, so 24 +
// 16 gives 40 hours and 0 minutes.
HoursMinutes hoursMinutesOf(const GTimeDuration& d) {
  const float h = float(d.dayCount()) * 24.0f + float(d.msOfDay()) / 3600000.0f;
  HoursMinutes out;
  out.hours = int(h);
  out.minutes = int((h - float(out.hours)) * 60.0f + 0.1f);
  return out;
}

// At most 12 characters keeps the value far inside 64 bits, so the parse cannot overflow.
// from_chars stops at the first character that is not a digit, so "12a" fails on ptr != end; it
// does accept a minus sign, so "-0" needs its own test.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.front() == '-') return std::nullopt;
  return value;
}

// Minutes may exceed 59: 7 hours and 90 minutes become 8 hours 30 minutes.
GTimeDuration durationOf(std::int64_t hours, std::int64_t minutes, const GTimeDuration& fallback) {
  // GTimeDuration normalises the millisecond part into 0..86399999.
  const GTimeDuration d = GTimeDuration::hours(hours) + GTimeDuration::minutes(minutes);
  return d.toMilliseconds() == 0 ? fallback : d;
}

// Each word is compared only with those before it, so the later of two equal words is reported:
// minute "m", hour "h", day "m" gives 2. The comparison is exact, so "M" and "m" count as
// different.
int badUnitWord(const ProjectInfoValues& v) {
  const std::string* words[] = {&v.minuteUnit, &v.hourUnit, &v.dayUnit, &v.weekUnit};
  for (int i = 0; i < 4; ++i) {
    if (words[i]->empty()) return i;
    for (int j = 0; j < i; ++j)
      if (*words[j] == *words[i]) return i;
  }
  return -1;
}

bool durationsValid(const ProjectInfoValues& v) {
  return wholeNumber(v.dayHours) && wholeNumber(v.dayMinutes) && wholeNumber(v.weekHours) &&
         wholeNumber(v.weekMinutes);
}

std::vector<Account*> managersOf(Project* project, Account* current) {
  std::vector<Account*> out;
  AppLogic::AccessRights& rights = AppLogic::AccessRights::instance();
  const int n = int(rights.getAccessListCount(project));
  for (int i = 0; i < n; ++i) {
    std::uint32_t right = 0;
    Account* a = rights.getAccessListEntry(project, i, right);
    // Entries with another right are passed over, and so is an index that yields no account.
    if (a && right == AppLogic::AccessRights::oarWrite) out.push_back(a);
  }
  if (out.empty() && current) out.push_back(current);
  return out;
}

void writeManagers(Project* project, const std::vector<Account*>& managers) {
  AppLogic::AccessRights& rights = AppLogic::AccessRights::instance();
  // The accounts to remove are collected first, so that removals do not shift the list while it is
  // walked by index.
  std::vector<Account*> formerManagers;
  const int n = int(rights.getAccessListCount(project));
  for (int i = 0; i < n; ++i) {
    std::uint32_t right = 0;
    if (Account* a = rights.getAccessListEntry(project, i, right))
      if (right == AppLogic::AccessRights::oarWrite && std::find(managers.begin(), managers.end(), a) == managers.end())
        formerManagers.push_back(a);
  }
  // Right 3 stays where the account still holds task entries.
  for (Account* a : formerManagers) rights.removeAccess(project, a);
  for (Account* m : managers) {
    bool holds = false;
    // The count is read again for each manager because an earlier setAccess may have added an
    // entry. An account that already has the write right is left alone.
    const int count = int(rights.getAccessListCount(project));
    for (int i = 0; i < count && !holds; ++i) {
      std::uint32_t right = 0;
      holds = rights.getAccessListEntry(project, i, right) == m && right == AppLogic::AccessRights::oarWrite;
    }
    if (!holds) rights.setAccess(project, m, AppLogic::AccessRights::oarWrite);
  }
}

static GDateTime datePart(const GDateTime& t) { return GDateTime::fromParts(t.dayNumber(), 0); }

// The project must have options; they are used here without a null test, unlike in
// copyDefaultView.
void writeProjectInfo(Project* project, const ProjectInfoValues& v, ProjectView* viewCopy) {
  ProjectOptions* options = project->options();
  if (v.taskModel) {
    v.taskModel->markInUse();
    project->setTaskStateModel(v.taskModel);
  }
  if (v.docModel) {
    v.docModel->markInUse();
    project->setDocStateModel(v.docModel);
  }
  if (v.managersChanged) writeManagers(project, v.managers);
  options->setStartDate(datePart(v.start));
  options->setFinishDate(datePart(v.finish));
  project->setName(v.name.c_str());
  options->setPublicGroup(v.publicGroup);
  options->setMinuteUnit(v.minuteUnit.c_str());
  options->setHourUnit(v.hourUnit.c_str());
  options->setDayUnit(v.dayUnit.c_str());
  options->setWeekUnit(v.weekUnit.c_str());
  options->setPbsSeparator(v.delimiter.c_str());
  // A text that is no whole number counts as 0 here. If hours and minutes both come out as 0,
  // durationOf stores the fallback of 8 or 40 hours, so durationsValid must have refused bad texts
  // earlier.
  const auto number = [](const std::string& text) { return wholeNumber(text).value_or(0); };
  options->setWorkingDayDuration(
      durationOf(number(v.dayHours), number(v.dayMinutes), GTimeDuration::hours(8)));
  options->setWorkingWeekDuration(
      durationOf(number(v.weekHours), number(v.weekMinutes), GTimeDuration::hours(40)));
  options->beginModify();
  options->clearDefaultView();
  // The project gets its own new object, so the caller's viewCopy is not shared with the options
  // and remains the caller's to deal with.
  if (viewCopy) options->setDefaultView(new (project->storage()) ProjectView(*viewCopy, project->groupId()));
  options->markModified();
  project->setBau(v.bau);
}

ProjectView* copyDefaultView(Project* project) {
  ProjectView* view = project->options() ? project->options()->defaultView() : nullptr;
  return view ? new (project->storage()) ProjectView(*view, project->groupId()) : nullptr;
}

// The group is set between beginModify and markModified, the bracket this code puts around direct
// changes to a stored object.
ProjectView* newViewFor(Project* project) {
  auto* view = new (project->storage()) ProjectView();
  view->beginModify();
  view->setGroupId(project->groupId());
  view->markModified();
  return view;
}

}  // namespace ProjectDialogs
