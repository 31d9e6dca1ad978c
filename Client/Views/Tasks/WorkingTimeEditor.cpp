#include "WorkingTimeEditor.h"

#include <cstdio>

#include "WorkingTime.h"

namespace ProjectDialogs {

namespace {
constexpr std::int32_t kMsPerHour = 3600000;
constexpr std::int32_t kMsPerMinute = 60000;

bool digits(std::string_view s, int maxLength, int& value) {
  if (s.empty() || int(s.size()) > maxLength) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}
}  // namespace

std::string WorkingTimeEditor::timeText(std::int32_t ms) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", ms / kMsPerHour, (ms / kMsPerMinute) % 60);
  return text;
}

std::optional<std::int32_t> WorkingTimeEditor::parseTime(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  const std::size_t colon2 = rest.find(':');
  int h = 0, m = 0, s = 0;
  if (!digits(text.substr(0, colon), 2, h)) return std::nullopt;
  if (!digits(rest.substr(0, colon2), 2, m)) return std::nullopt;
  if (colon2 != std::string_view::npos && !digits(rest.substr(colon2 + 1), 2, s)) return std::nullopt;
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return h * kMsPerHour + m * kMsPerMinute + s * 1000;
}

void WorkingTimeEditor::showWeekDay(int position) {
  fPage = Page::WeekDays;
  fPosition = position;
  reload();
}

void WorkingTimeEditor::showDate(std::int32_t dayNumber) {
  fPage = Page::SpecialDays;
  fDate = dayNumber;
  reload();
}

void WorkingTimeEditor::reload() {
  fCurrent = fPage == Page::WeekDays ? fCopy.getWeekDay(fPosition) : fCopy.getDay(fDate);
}

std::string WorkingTimeEditor::startText(int slot) const {
  const WorkingInterval i = fCurrent.slot(slot);
  return fCurrent.isWorking() && !i.isEmpty() ? timeText(i.startMs) : std::string();
}

std::string WorkingTimeEditor::endText(int slot) const {
  const WorkingInterval i = fCurrent.slot(slot);
  return fCurrent.isWorking() && !i.isEmpty() ? timeText(i.endMs) : std::string();
}

void WorkingTimeEditor::write(const WorkingDay& day) {
  if (fPage == Page::WeekDays) {
    fCopy.setWeekDay(fPosition, day);
  } else {
    WorkingDay special = day;
    special.setSpecial(true);
    special.setDate(Vexil::DateTime::GDateTime::fromParts(fDate, 0));
    fCopy.setSpecialDay(special);
  }
  reload();
}

bool WorkingTimeEditor::setTime(int slot, bool end, std::string_view text) {
  if (!fCurrent.isWorking() || slot < 0 || slot >= WorkingDay::kSlotCount) return false;
  const std::optional<std::int32_t> ms = parseTime(text);
  if (!ms) return false;
  WorkingDay day = fCurrent;
  const WorkingInterval i = day.slot(slot);
  const std::int32_t start = end ? i.startMs : *ms;
  const std::int32_t finish = end ? *ms : i.endMs;
  // An interval that ends before it starts is refused like a bad time; an
  // interval being typed (still empty) takes its start first.
  if (finish < start && !(end ? false : i.isEmpty())) return false;
  day.setSlot(slot, start, end ? finish : (i.isEmpty() ? start : finish));
  write(day);
  return true;
}

void WorkingTimeEditor::make(Make choice) {
  if (choice == Make::Default) {
    if (fPage == Page::WeekDays)
      fCopy.setWeekDay(fPosition, WorkingTime::defaultWeekDayAt(fPosition));
    else
      fCopy.removeSpecialDay(fDate);
    reload();
    return;
  }
  const bool working = choice == Make::Working;
  WorkingDay day = fCurrent;
  if (day.isWorking() != working) {
    day.setWorking(working);
    if (working) day = WorkingDay::defaultWorkingDay();
  }
  write(day);
}

}  // namespace ProjectDialogs
