/*
 * Turns the typed entry into numbers and a date, and writes the answer only after the last check
 * has passed. A failing check returns at once through refused, so one message is reported at a
 * time. The answer's project must be set beforehand, because the duration is read against it.
 */
#include "TaskTreeDialogRules.h"

#include <charconv>

#include "AppMessages.h"
#include "DurationTexts.h"
#include "ProjectSideDialogs.h"
#include "_exceptions.h"

namespace TaskDialogs {

namespace {

// The class library's Trim: every control character and blank at both ends.
std::string trimmed(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

// The check comes by value with whatever name and start it holds, so both reach the dialog on a
// refusal too.
RepeatTasksCheck refused(RepeatTasksCheck check, std::string error) {
  check.error = std::move(error);
  return check;
}

}  // namespace

bool readInteger(const std::string& text, std::int32_t& value) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  // from_chars accepts a minus but no plus, so a plus is skipped here; "+-5" is refused, as the
  // rest would otherwise read as -5.
  if (first != last && *first == '+' && ++first != last && *first == '-') return false;
  if (first == last) return false;
  const auto [end, ec] = std::from_chars(first, last, value);
  // Trailing characters leave end short of last, so "12 " fails although " 12" passes.
  return ec == std::errc() && end == last;
}

std::string conversionErrorText(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

RepeatTasksCheck checkRepeatTasks(const RepeatTasksEntry& entry, Views::RepeatTasksAnswer& answer) {
  RepeatTasksCheck check;
  check.name = trimmed(entry.name);
  check.start = Vexil::DateTime::GDateTime::fromParts(entry.start.dayNumber(), 0);
  if (check.name.empty()) return refused(check, AppLogic::appMessage(209));

  std::int32_t weeks = 0, count = 0, hours = 0, days = 0;
  // All four must be numbers, even those the chosen interval does not use: an empty hours edit
  // refuses a weekly series.
  for (auto [text, value] : {std::pair{&entry.weeks, &weeks}, {&entry.count, &count}, {&entry.hours, &hours},
                             {&entry.days, &days}})
    if (!readInteger(*text, *value)) return refused(check, conversionErrorText(*text));
  const std::int32_t chosen = entry.intervalKind == 0 ? hours : entry.intervalKind == 1 ? days : weeks;
  if (weeks < 0 || count < 1 || hours < 0 || days < 0 || chosen < 1) return refused(check, AppLogic::appMessage(210));

  if (!answer.project) return refused(check, AppLogic::appMessage(222));
  try {
    std::uint8_t unit = 0;
    // Called for its exception alone; the answer takes the duration as text.
    AppLogic::durationFromText(entry.duration, answer.project, unit);
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    return refused(check, e.message());
  }

  answer.name = check.name;
  answer.startDate = check.start;
  answer.durationText = entry.duration;
  answer.count = count;
  answer.intervalKind = entry.intervalKind;
  answer.hours = hours;
  answer.days = days;
  answer.weeks = weeks;
  check.accepted = true;
  return check;
}

}  // namespace TaskDialogs
