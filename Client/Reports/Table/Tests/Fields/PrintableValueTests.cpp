// Cell values and their texts: durations in the three formats (working days
// of the row's project), dates in the locale's short date.
#include <gtest/gtest.h>

#include "ProjectModel.h"
#include "ReportFieldValue.h"
#include "Tests/Support/TaskTestSupport.h"
#include "Ui/DateFormat.h"

namespace {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
namespace PolyVarType = Vexil::Containers::PolyVarType;

// The project has a working day of 8 hours, so working days and calendar days give different
// results. The English locale is fixed for the life of the fixture, which keeps the date texts
// independent of the machine.
class PrintableValues : public TaskTest::TaskStoreTest {
protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    p = project("Apollo");
    p->options()->setWorkingDayDuration(GTimeDuration::hours(8));
  }
  Ui::ScopedLocaleFacts locale{Ui::LocaleFacts::english()};
  Project* p = nullptr;
};

TEST_F(PrintableValues, DurationsInTheThreeFormats) {
  struct Case {
    GTimeDuration value;
    std::uint8_t format;
    const Project* project;
    const char* text;
  };
  // Format 0 is hours and minutes, 1 decimal hours and 2 days. With the project 16 / 8 gives
  // 2.00d; without one a day has 24 hours, so 12 / 24 gives 0.50d. A negative duration has its
  // sign once, in front of the hours.
  const Case cases[] = {
      {GTimeDuration::hours(16), 0, p, "16:00"},
      {GTimeDuration::hours(16), 1, p, "16.00h"},
      {GTimeDuration::hours(16), 2, p, "2.00d"},
      {GTimeDuration::hours(12), 2, nullptr, "0.50d"},
      {GTimeDuration::minutes(-90), 0, p, "-1:30"},
  };
  for (const Case& c : cases) {
    PrintableValue v;
    v.setProjectDuration(PolyVar(c.value), c.project, c.format);
    EXPECT_EQ(v.text(), c.text);
    EXPECT_EQ(v.fValue.getType(), PolyVarType::Duration);
  }
  // Two working days is the value a formula sees with format 2.
  PrintableValue v;
  v.setProjectDuration(PolyVar(GTimeDuration::hours(16)), p, 2);
  // The value is converted along with the text: 16 hours become a duration of two whole days.
  EXPECT_EQ(v.fValue.toGTimeDuration(), GTimeDuration::days(2));
}

// A working day of zero cannot be divided by, so the 24 hour day is used: 36 / 24 = 1.50.
TEST_F(PrintableValues, AZeroWorkingDayLeavesCalendarDays) {
  p->options()->setWorkingDayDuration(GTimeDuration());
  PrintableValue v;
  v.setProjectDuration(PolyVar(GTimeDuration::hours(36)), p, 2);
  EXPECT_EQ(v.text(), "1.50d");
}

TEST_F(PrintableValues, DatesTextsAndEmptyValues) {
  PrintableValue date;
  date.setDate(GDateTime(2003, 3, 9, 14, 0, 0, 0));
  EXPECT_EQ(date.text(), "09/03/2003");
  EXPECT_EQ(date.fValue.getType(), PolyVarType::DateTime);

  PrintableValue either;
  either.setDurationOrDate(PolyVar(GDateTime(2004, 2, 29)), 0);
  EXPECT_EQ(either.text(), "29/02/2004");
  PrintableValue number;
  number.setDurationOrDate(PolyVar(42), 1);
  // A number is neither duration nor date, so no text is set and text() is made from the value
  // itself.
  EXPECT_FALSE(number.fHasText);
  EXPECT_EQ(number.text(), "42");

  PrintableValue empty;
  EXPECT_EQ(empty.text(), "");
  PrintableValue text;
  text.fValue = PolyVar("Open");
  EXPECT_EQ(text.text(), "Open");
  // A text that was set takes precedence over the one made from fValue.
  text.setText("shown");
  EXPECT_EQ(text.text(), "shown");
}

}  // namespace
