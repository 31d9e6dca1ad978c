// A to-do's timesheet: the day range, value encoding by kind, record
// numbers and the export bit set.
#include <clocale>

#include "DbTimesheet.h"
#include "Tests/Support/ModelTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace timesheet_tests {


using namespace ModelTest;

namespace {

class Timesheets : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    kinds = TimesheetValueDescrList::createForDatabase(storage.get(), newGroup());
    // Encoding and decoding are given a storage and no list, so the kinds have to be registered
    // where they can be looked up from it.
    storage->setNamedRoot("tsdescr", kinds);
    // The order matters: Standard Hours already has id 1, so these three get 2, 3 and 4, the
    // numbers that the constants below rely on.
    for (std::uint32_t type : {TimesheetValueDescr::vtNumeric, TimesheetValueDescr::vtCheckBox,
                               TimesheetValueDescr::vtPopupList})
      kinds->createDescr()->setType(type);
    sheet = new (storage.get()) TaskTimesheet(0);
  }
  static constexpr std::uint16_t kTime = 1, kNumeric = 2, kCheckBox = 3, kPopup = 4;

  TimesheetValueDescrList* kinds = nullptr;
  TaskTimesheet* sheet = nullptr;
};

// Day 0 is 4 March 2024, a Monday, which the export test needs as the start of a week. Negative
// numbers give earlier days.
GDateTime day(int n) { return GDateTime(2024, 3, 4) + GTimeDuration::days(n); }

TEST_F(Timesheets, ValuesAreEncodedByTheirKind) {
  struct Case {
    const char* name;
    std::uint16_t kind;
    PolyVar value;
    std::uint32_t stored;
    const char* error;
  };
  // A numeric value is stored as the bit pattern of a float, so the expected number is made by
  // copying the bytes of 0.1f and not by converting it.
  const std::uint32_t tenth = [] {
    const float f = 0.1f;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
  }();
  // Time is stored in whole seconds, so 90 minutes give 5400. The two overflow rows lie just
  // outside an unsigned 32-bit number, one at each end.
  const Case cases[] = {
      {"1 h 30 min", kTime, PolyVar(GTimeDuration::minutes(90)), 5400, nullptr},
      {"time from a number", kTime, PolyVar(5), 0, "Invalid PolyVar conversion"},
      {"0.1", kNumeric, PolyVar(0.1), tenth, nullptr},
      {"0.1 as text", kNumeric, PolyVar("0.1"), tenth, nullptr},
      {"text 1", kCheckBox, PolyVar("1"), 1, nullptr},
      {"text x", kCheckBox, PolyVar("x"), 0, "Invalid numeric format"},
      {"-1", kCheckBox, PolyVar(-1), 0, "Overflow"},
      {"2^32", kPopup, PolyVar(4294967296LL), 0, "Overflow"},
      {"unknown kind", 99, PolyVar(1), 0, "descr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t stored = 0;
    const std::string error = failureOf([&] { stored = TaskTimesheet::encodeValue(storage.get(), c.kind, c.value); });
    // The message is searched for a part of it, so the wording around that part may change without
    // breaking the table.
    if (c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(stored, c.stored);
    }
  }
  const PolyVar time = TaskTimesheet::decodeValue(storage.get(), kTime, 5400);
  EXPECT_EQ(time.getType(), Vexil::Containers::PolyVarType::Duration);
  // The stored seconds come back as milliseconds: 5400 becomes 5,400,000.
  EXPECT_EQ(time.toGTimeDuration(), GTimeDuration::fromParts(0, 5400000));
  const PolyVar numeric = TaskTimesheet::decodeValue(storage.get(), kNumeric, tenth);
  EXPECT_EQ(numeric.getType(), Vexil::Containers::PolyVarType::Float);
  // Compared with the widened float and not with 0.1, because the double was rounded to a float
  // when it was stored.
  EXPECT_EQ(numeric.toDouble(), double(0.1f));
  EXPECT_EQ(TaskTimesheet::decodeValue(storage.get(), kCheckBox, 1).getType(), Vexil::Containers::PolyVarType::UInt32);
}

// Numbers never follow the user's locale.
TEST_F(Timesheets, NumberTextsIgnoreTheLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The name is copied because a later setlocale call may overwrite the text it points to.
  const std::string saved = previous ? previous : "C";
  // German writes the decimal sign as a comma, so a parser that follows the locale would stop at
  // the point in "1.5". If neither name is installed the locale is unchanged and nothing needs
  // restoring before the skip.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE")) GTEST_SKIP() << "no German locale";
  const float half = 1.5f;
  std::uint32_t bits;
  std::memcpy(&bits, &half, sizeof bits);
  std::uint32_t stored = 0;
  const std::string error = failureOf([&] { stored = TaskTimesheet::encodeValue(storage.get(), kNumeric, PolyVar("1.5")); });
  // The locale belongs to the whole process, so it is put back before the checks and later tests
  // don't run under it.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(error, "");
  EXPECT_EQ(stored, bits);
}

TEST_F(Timesheets, TheDayRangeGrowsBothWays) {
  sheet->setValue(day(0), kTime, 60);
  EXPECT_EQ(sheet->startTime(), day(0));
  // The 5 hours are cut off and the value lands on the day itself. The range now runs from day -3
  // to day 0, four entries with the two between them empty, and the old value moves from position
  // 0 to 3.
  sheet->setValue(day(-3) + GTimeDuration::hours(5), kTime, 120);
  EXPECT_EQ(sheet->startTime(), day(-3));
  ASSERT_EQ(sheet->dayCount(), 4u);
  EXPECT_EQ(sheet->elementAt(0).value, 120u);
  EXPECT_TRUE(sheet->elementAt(1).isEmpty() && sheet->elementAt(2).isEmpty());
  EXPECT_EQ(sheet->elementAt(3).value, 60u);
  // Day 7 stretches the range to 11 entries, -3 to 7. A record number is a different content from
  // a value, so the day doesn't count as having one.
  sheet->setRecordNo(day(7), 42);
  EXPECT_EQ(sheet->dayCount(), 11u);
  EXPECT_EQ(sheet->getRecordNo(day(7)), 42u);
  EXPECT_FALSE(sheet->hasDescrValue(day(7)));

  // Asking about a day outside the range is allowed and gives false, whereas reading or clearing
  // such a day fails, as shown below.
  EXPECT_FALSE(sheet->hasValue(day(-4)));
  EXPECT_FALSE(sheet->hasValue(day(8)));
  EXPECT_FALSE(sheet->hasValue(day(-1)));
  EXPECT_TRUE(sheet->hasValue(day(0)));
  sheet->clearDay(day(0));
  EXPECT_FALSE(sheet->hasValue(day(0)));

  std::uint16_t id = 0;
  PolyVar value;
  sheet->getValue(day(-3), id, value);
  EXPECT_EQ(id, kTime);
  EXPECT_EQ(value.toGTimeDuration(), GTimeDuration::minutes(2));
  // Without a kind the value is encoded by the one the day already has, here time.
  sheet->setValue(day(-3), PolyVar(GTimeDuration::minutes(3)));
  sheet->getValue(day(-3), id, value);
  EXPECT_EQ(value.toGTimeDuration(), GTimeDuration::minutes(3));

  // Out of range, or the wrong kind of day, fails and changes nothing.
  EXPECT_NE(failureOf([&] { sheet->getValue(day(9), id, value); }), "");
  // Day 7 holds a record number and so has no kind to decode by. The reverse mix-up, a record
  // number asked of a value day, fails too.
  EXPECT_NE(failureOf([&] { sheet->getValue(day(7), id, value); }).find("valueId!=0x0000"), std::string::npos);
  EXPECT_NE(failureOf([&] { sheet->getRecordNo(day(-3)); }), "");
  EXPECT_NE(failureOf([&] { sheet->setValue(day(7), PolyVar(1)); }).find("descr"), std::string::npos);
  EXPECT_NE(failureOf([&] { sheet->clearDay(day(30)); }), "");
  // After all the failed calls the record number must still be there.
  EXPECT_EQ(sheet->getRecordNo(day(7)), 42u);
}

TEST_F(Timesheets, TheFirstValueMarksItsKindUsed) {
  TimesheetValueDescr* numeric = kinds->findById(kNumeric);
  EXPECT_FALSE(numeric->isUsed());
  sheet->setValue(day(0), kNumeric, TaskTimesheet::encodeValue(storage.get(), kNumeric, PolyVar(2.5)));
  EXPECT_TRUE(numeric->isUsed());
  // Use by a timesheet now protects the kind from deletion, which would leave the stored value
  // without a rule for decoding it.
  EXPECT_NE(failureOf([&] { kinds->deleteDescr(numeric); }), "");
  EXPECT_NE(failureOf([&] { sheet->setValue(day(1), 77, 1); }).find("descr"), std::string::npos);
}

TEST_F(Timesheets, TheExportBitsMoveWithAnEarlierWeek) {
  const GDateTime monday = day(0);
  sheet->setWeekExported(monday, true);
  EXPECT_EQ(sheet->exportStart(), monday);
  ASSERT_EQ(sheet->exportWordCount(), 1u);
  EXPECT_EQ(sheet->exportWord(0), 1u);
  sheet->setWeekExported(monday - GTimeDuration::days(7), true);
  // Each word covers 32 weeks, or 224 days, and the set grows by whole words. The week before
  // Monday is therefore the last of the new first word, bit 31 or 0x80000000, and Monday's bit
  // becomes bit 0 of the second word without any shifting.
  EXPECT_EQ(sheet->exportStart(), monday - GTimeDuration::days(224));
  ASSERT_EQ(sheet->exportWordCount(), 2u);
  EXPECT_EQ(sheet->exportWord(0), 0x80000000u);
  EXPECT_EQ(sheet->exportWord(1), 1u);
  EXPECT_TRUE(sheet->isWeekExported(monday));
  EXPECT_TRUE(sheet->isWeekExported(monday - GTimeDuration::days(7)));
  EXPECT_FALSE(sheet->isWeekExported(monday + GTimeDuration::days(7)));
  // 300 days back lies before the new start and 40 weeks ahead lies past the last word. Both read
  // as not exported, and asking does not enlarge the set.
  EXPECT_FALSE(sheet->isWeekExported(monday - GTimeDuration::days(300)));
  EXPECT_FALSE(sheet->isWeekExported(monday + GTimeDuration::days(7 * 40)));
  // A later week past the words grows the set at the end.
  sheet->setWeekExported(monday + GTimeDuration::days(7 * 40), true);
  // Counted from the start, the week is number 32 + 40 = 72, which falls in word 72 / 32 = 2, so
  // three words are needed.
  EXPECT_EQ(sheet->exportWordCount(), 3u);
  EXPECT_TRUE(sheet->isWeekExported(monday + GTimeDuration::days(7 * 40)));
  sheet->setWeekExported(monday, false);
  EXPECT_FALSE(sheet->isWeekExported(monday));
}

}  // namespace

}  // namespace timesheet_tests
