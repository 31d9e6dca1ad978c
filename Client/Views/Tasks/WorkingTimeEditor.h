// The working time dialog's edits of its working copy of a project
// calendar, without widgets: the current day (a week day by its position in
// the user's week, or a date), the texts its controls show, and the changes
// the time edits and the "Make dates" choice write back to the copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "WorkingDay.h"

class WorkingTime;

namespace ProjectDialogs {

class WorkingTimeEditor {
public:
  enum class Page { WeekDays, SpecialDays };
  enum class Make { Working = 0, NoWorking = 1, Default = 2 };

  explicit WorkingTimeEditor(WorkingTime& copy) : fCopy(copy) {}

  // "%d:%02d" of a time of day.
  static std::string timeText(std::int32_t ms);
  // "H:mm" (or "H:mm:ss") within one day; nullopt for anything else.
  static std::optional<std::int32_t> parseTime(std::string_view text);

  void showWeekDay(int position);
  void showDate(std::int32_t dayNumber);
  Page page() const { return fPage; }
  const WorkingDay& current() const { return fCurrent; }
  int position() const { return fPosition; }
  std::int32_t date() const { return fDate; }

  // What the controls show: the radio item, and the six time texts (empty
  // for an empty interval or a day that does not work).
  bool working() const { return fCurrent.isWorking(); }
  std::string startText(int slot) const;
  std::string endText(int slot) const;

  // A typed time for interval `slot` (0..2); false (nothing written) for a
  // text that is no time, an end before its start, or a day that does not
  // work. Written to the current page's target: the selected week day or
  // the date's special day.
  bool setTime(int slot, bool end, std::string_view text);
  void make(Make choice);

private:
  void write(const WorkingDay& day);
  void reload();

  WorkingTime& fCopy;
  Page fPage = Page::WeekDays;
  int fPosition = 0;
  std::int32_t fDate = 0;
  WorkingDay fCurrent;
};

}  // namespace ProjectDialogs
