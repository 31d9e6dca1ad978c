// Date texts over pinned locale facts: the format letters, quoted literals
// and the short-date reader.
#include <gtest/gtest.h>

#include "Ui/DateFormat.h"

namespace {

// Checks each format against a single moment, 5 March 2026 at 14:07:09. Day, month, minute and
// second are single digits, so the short and the padded form of a letter give different texts,
// such as 5 and 05.
TEST(DateFormat, FormatLettersOverEnglishFacts) {
  Ui::LocaleFacts en = Ui::LocaleFacts::english();
  // The time is a fraction of a day: 14:07:09 is 50829 seconds, and 50829 / 86400 is about 0.588.
  Ui::DateTimeValue v = Ui::encodeDate(2026, 3, 5) + (14 * 3600 + 7 * 60 + 9) / 86400.0;
  struct Case {
    const char* format;
    const char* expected;
  };
  // Text in either kind of quote is copied without its quotes: in the case with two d's the quoted
  // one stays a letter and the bare one becomes 5.
  const Case cases[] = {
      {"d", "5"},           {"dd", "05"},           {"ddd", "Thu"},       {"dddd", "Thursday"},
      {"ddddd", "05/03/2026"}, {"m", "3"},          {"mm", "03"},         {"mmm", "Mar"},
      {"mmmm", "March"},    {"yy", "26"},           {"yyyy", "2026"},     {"h:n:s", "14:7:9"},
      {"hh:nn:ss", "14:07:09"}, {"'d' d \"of\" mmmm", "d 5 of March"},    {"dd-mm", "05-03"},
      {"yyyy/mm/dd", "2026/03/05"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ui::formatDateTime(c.format, v, en), c.expected) << c.format;
  EXPECT_EQ(en.firstDayOfWeek, 0);
  EXPECT_EQ(Ui::dayOfWeek(0), 6);  // 30 December 1899 was a Saturday
}

TEST(DateFormat, ShortDateReaderFollowsTheFormatsOrderAndSeparator) {
  Ui::LocaleFacts en = Ui::LocaleFacts::english();
  Ui::DateTimeValue v = 0;
  // Outer blanks and missing leading zeros are accepted although the format pads.
  ASSERT_TRUE(Ui::tryStrToDateTime(" 5/3/2026 ", v, en));
  EXPECT_EQ(v, Ui::encodeDate(2026, 3, 5));
  ASSERT_TRUE(Ui::tryStrToDateTime("05/03/2026 12:30", v, en));
  EXPECT_DOUBLE_EQ(v, Ui::encodeDate(2026, 3, 5) + 0.5 + 30 / 1440.0);
  // Each text breaks one thing: nothing to read, a day February lacks, the wrong separator, no
  // year, letters, hour 25, a trailing character.
  for (const char* bad : {"", "31/02/2026", "5-3-2026", "05/03", "ab/cd/efgh", "05/03/2026 25:00", "05/03/2026x"})
    EXPECT_FALSE(Ui::tryStrToDateTime(bad, v, en)) << bad;

  // Month first now, so 03.05 means 5 March. Format and separator change together, since the
  // reader follows both.
  Ui::LocaleFacts us = en;
  us.shortDateFormat = "mm.dd.yyyy";
  us.dateSeparator = '.';
  ASSERT_TRUE(Ui::tryStrToDateTime("03.05.2026", v, us));
  EXPECT_EQ(v, Ui::encodeDate(2026, 3, 5));
  EXPECT_EQ(Ui::formatDateTime("ddddd", v, us), "03.05.2026");

  // From here the calls without a facts argument read the pinned ones, and a bad text throws
  // instead of returning false.
  Ui::ScopedLocaleFacts pinned(us);
  EXPECT_EQ(Ui::strToDateTime("03.05.2026"), Ui::encodeDate(2026, 3, 5));
  EXPECT_THROW(Ui::strToDateTime("05/03/2026"), std::invalid_argument);
}

}  // namespace
