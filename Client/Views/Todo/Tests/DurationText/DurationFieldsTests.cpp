// Every kind of duration field reads a typed text the same way: the task's
// Duration, an effort box (ETC, booked, planned), a timesheet day cell and
// a link's lag, under a point and a comma decimal separator. A text is the
// minutes it gives or a refusal ("x"), never a part of itself.
#include <gtest/gtest.h>

#include "DurationText.h"
#include "DurationTexts.h"
#include "Platform/_localefacts.h"
#include "TimesheetViewRules.h"
#include "TodoList/TodoListFixture.h"

namespace duration_fields_tests {

using Vexil::DateTime::GTimeDuration;

std::string minutesOf(const GTimeDuration& d) {
  const std::int64_t ms = d.toMilliseconds();
  return ms % 60000 == 0 ? std::to_string(ms / 60000) : std::to_string(ms) + "ms";
}
template <class T, class F>
std::string minutesOr(const std::optional<T>& value, F duration) {
  return value ? minutesOf(duration(*value)) : "x";
}

class DurationFields : public TodoListTest::TodoListFixture {
protected:
  void TearDown() override {
    Vexil::Platforms::setDecimalSeparatorOverride(0);
    TodoListFixture::TearDown();
  }
  // The minutes each field takes from the text: task duration, effort box,
  // day cell, lag.
  std::array<std::string, 4> read(const char* text) {
    const DurationTextUnits units = durationUnitsOf(p);
    std::string task = "x";
    try {
      std::uint8_t unit = 0;
      task = minutesOf(AppLogic::durationFromText(text, p, unit));
    } catch (const Vexil::Exceptions::UserExceptionT<int>& e) {
      EXPECT_STREQ(e.message(), "Invalid duration.");
    }
    return {task, minutesOr(parseTypedDuration(text, units, duDays), [](const DurationValue& v) { return v.getDuration(); }),
            minutesOr(TodoViews::dayTimeFromText(text, units), [](const GTimeDuration& d) { return d; }),
            minutesOr(parseTypedLag(text, units), [](const LinkLag& l) { return l.lag(); })};
  }
};

TEST_F(DurationFields, EveryFieldReadsATypedTextTheSameWay) {
  struct Case {
    const char* text;
    char separator;
    std::array<std::string, 4> minutes;  // task, effort, day cell, lag
  };
  // 8-hour days and 40-hour weeks; a day cell holds at most 24 hours and
  // counts bare numbers in hours; lags may be negative; elapsed lag days
  // are calendar days, elapsed task days working-day lengths.
  const Case cases[] = {
      {"6:30", '.', {"390", "390", "390", "390"}},
      {"6:30h", '.', {"390", "390", "390", "390"}},
      {"0:20", '.', {"20", "20", "20", "20"}},
      {"6.5", '.', {"3120", "3120", "390", "3120"}},
      {"6,5", '.', {"x", "x", "x", "x"}},
      {"6,5", ',', {"3120", "3120", "390", "3120"}},
      {"6.5", ',', {"3120", "3120", "390", "3120"}},
      {"6,5h", ',', {"390", "390", "390", "390"}},
      {"6h30", '.', {"x", "x", "x", "x"}},
      {"6 :30", '.', {"x", "x", "x", "x"}},
      {"6:3", '.', {"x", "x", "x", "x"}},
      {"6:75", '.', {"x", "x", "x", "x"}},
      {"6:30d", '.', {"x", "x", "x", "x"}},
      {"-0:30", '.', {"x", "x", "x", "-30"}},
      {"-0", '.', {"x", "x", "x", "x"}},
      {"-0:00", '.', {"x", "x", "x", "x"}},
      {"-2h", '.', {"x", "x", "x", "-120"}},
      {"90m", '.', {"90", "90", "90", "90"}},
      {" 2 h ", '.', {"120", "120", "120", "120"}},
      {"1.5w", '.', {"3600", "3600", "x", "3600"}},
      {"25", '.', {"12000", "12000", "x", "12000"}},
      {"2ed", '.', {"960", "x", "x", "2880"}},
      {"2 e d", '.', {"960", "x", "x", "2880"}},
      {"3x", '.', {"x", "x", "x", "x"}},
      {"2 days", '.', {"x", "x", "x", "x"}},
      {"h", '.', {"x", "x", "x", "x"}},
      {"", '.', {"x", "x", "x", "x"}},
  };
  for (const Case& c : cases) {
    Vexil::Platforms::setDecimalSeparatorOverride(c.separator);
    EXPECT_EQ(read(c.text), c.minutes) << '"' << c.text << "\" with '" << c.separator << "'";
  }
}

}  // namespace duration_fields_tests
