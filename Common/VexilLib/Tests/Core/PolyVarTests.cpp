/*
 * Checks a variant value type that holds a number, text, date or duration and converts between
 * them. Each conversion is run through a wrapper that turns its result or its error into one
 * string, so success and failure can stand side by side in the same tables. The checks on tables
 * are plain functions because they run twice: once in the current locale and once under a German
 * one, where the C library writes a decimal comma. The remaining tests cover the limits of
 * real-to-integer conversion and the ownership of text.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "_polyvar.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace poly_var_tests {

using namespace Vexil::Containers;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

// The leading exclamation mark is added by run(), not by the exception, and keeps an error apart
// from ordinary text.
const char kInvalid[] = "!Invalid PolyVar conversion";
const char kBadNumber[] = "!Invalid numeric format";
const char kOverflow[] = "!Overflow";

std::string text(double v) {
  char buf[64];
  // to_chars writes no terminator, so the end pointer gives the length. It also ignores the
  // locale, which keeps the expected texts valid under a German one.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
std::string text(int64_t v) { return std::to_string(v); }
std::string text(uint64_t v) { return std::to_string(v); }
// The explicit length keeps characters after an embedded NUL.
std::string text(const Vexil::String::String& s) { return std::string(s.c_str(), s.length()); }
std::string text(bool v) { return v ? "true" : "false"; }
// The prefix stops a date from matching a duration or a plain number with the same parts.
std::string text(const GDateTime& v) { return "dt " + text(int64_t(v.dayNumber())) + "/" + text(int64_t(v.msOfDay())); }
std::string text(const GTimeDuration& v) { return "span " + text(int64_t(v.dayCount())) + "/" + text(int64_t(v.msOfDay())); }

// A conversion's result as text, or "!" and the error message.
template <class F>
std::string run(F f) {
  // Errors of other types are not turned into text. They escape and fail the test.
  try {
    return text(f());
  } catch (const PolyVarError& e) {
    return std::string("!") + e.what();
  }
}

struct Conversion {
  const char* name;
  std::function<std::string(const PolyVar&)> apply;
};

// The order here is the column order of each row in the table below, so a new entry needs a new
// column in every row. Narrow integers are widened first because text() has no overload for them
// and the call would be ambiguous.
const Conversion kConversions[] = {
    {"toString", [](const PolyVar& v) { return run([&] { return v.toString(); }); }},
    {"toDouble", [](const PolyVar& v) { return run([&] { return v.toDouble(); }); }},
    {"toInt64", [](const PolyVar& v) { return run([&] { return v.toInt64(); }); }},
    {"toUInt64", [](const PolyVar& v) { return run([&] { return v.toUInt64(); }); }},
    {"toInt32", [](const PolyVar& v) { return run([&] { return int64_t(v.toInt32()); }); }},
    {"toInt16", [](const PolyVar& v) { return run([&] { return int64_t(v.toInt16()); }); }},
    {"toInt8", [](const PolyVar& v) { return run([&] { return int64_t(v.toInt8()); }); }},
    {"toUInt32", [](const PolyVar& v) { return run([&] { return uint64_t(v.toUInt32()); }); }},
    {"toUInt16", [](const PolyVar& v) { return run([&] { return uint64_t(v.toUInt16()); }); }},
    {"toUInt8", [](const PolyVar& v) { return run([&] { return uint64_t(v.toUInt8()); }); }},
    {"toBool", [](const PolyVar& v) { return run([&] { return v.toBool(); }); }},
    {"toGDateTime", [](const PolyVar& v) { return run([&] { return v.toGDateTime(); }); }},
    {"GTimeDuration", [](const PolyVar& v) { return run([&] { return GTimeDuration(v); }); }},
};
// Sets the width of each row. A row with fewer texts would still compile and leave null pointers
// at its end, which must not be compared with a std::string.
constexpr size_t kConversionCount = std::size(kConversions);

struct Row {
  const char* what;
  PolyVar value;
  // Numeric kind code that getType() must report, before and after the conversions.
  uint16_t type;
  const char* expected[kConversionCount];
};

// One row per kind: the value and every conversion's outcome, in the column
// order of kConversions.
std::vector<Row> conversionTable() {
  // Day 738000 at 01:00. The date row shows that a date converts to nothing but a date, not even
  // to text.
  const GDateTime date = GDateTime::fromParts(738000, 3600000);
  // Thirty hours are stored as 1 day and 21600000 ms, which is the text expected in the last
  // column.
  const GTimeDuration span = GTimeDuration::hours(30);
  // clang-format off
  return {
    {"empty", PolyVar(), 0,
     {"", kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid}},
    {"int16 -5", PolyVar(short(-5)), 2,
     {"-5", "-5", "-5", "18446744073709551611", "-5", "-5", "-5", kOverflow, kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"int32 70000", PolyVar(70000), 3,
     {"70000", "70000", "70000", "70000", "70000", kOverflow, kOverflow, "70000", kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"float 2.5", PolyVar(2.5f), 4,
     {"2.5", "2.5", "2", "2", "2", "2", "2", "2", "2", "2", "true", kInvalid, kInvalid}},
    {"double -2.7", PolyVar(-2.7), 5,
     {"-2.7", "-2.7", "-2", kOverflow, "-2", "-2", "-2", kOverflow, kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"double 0.5", PolyVar(0.5), 5,
     {"0.5", "0.5", "0", "0", "0", "0", "0", "0", "0", "0", "false", kInvalid, kInvalid}},
    {"bool true", PolyVar(true), 11,
     {"1", kInvalid, "1", "1", "1", "1", "1", "1", "1", "1", "true", kInvalid, kInvalid}},
    {"bool false", PolyVar(false), 11,
     {"0", kInvalid, "0", "0", "0", "0", "0", "0", "0", "0", "false", kInvalid, kInvalid}},
    {"int8 -128", PolyVar((signed char)-128), 16,
     {"-128", "-128", "-128", "18446744073709551488", "-128", "-128", "-128", kOverflow, kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"uint8 200", PolyVar((unsigned char)200), 17,
     {"200", "200", "200", "200", "200", "200", kOverflow, "200", "200", "200", "true", kInvalid, kInvalid}},
    {"uint16 65535", PolyVar((unsigned short)65535), 18,
     {"65535", "65535", "65535", "65535", "65535", kOverflow, kOverflow, "65535", "65535", kOverflow, "true", kInvalid, kInvalid}},
    {"uint32 4294967295", PolyVar(4294967295u), 19,
     {"-1", "4294967295", "4294967295", "4294967295", kOverflow, kOverflow, kOverflow, "4294967295", kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"int64 4294967296", PolyVar(int64_t(4294967296)), 20,
     {"4294967296", "4294967296", "4294967296", "4294967296", kOverflow, kOverflow, kOverflow, kOverflow, kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"int64 min", PolyVar(std::numeric_limits<int64_t>::min()), 20,
     {"-9223372036854775808", "-9223372036854775808", "-9223372036854775808", "9223372036854775808", kOverflow, kOverflow, kOverflow, kOverflow, kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"uint64 max", PolyVar(std::numeric_limits<uint64_t>::max()), 21,
     {"-1", "18446744073709551616", "-1", "18446744073709551615", "-1", "-1", "-1", kOverflow, kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"text 12abc", PolyVar("12abc"), 74,
     {"12abc", "12", "12", "12", "12", "12", "12", "12", "12", "12", "true", kInvalid, kInvalid}},
    {"text abc", PolyVar("abc"), 74,
     {"abc", kBadNumber, kBadNumber, kBadNumber, kBadNumber, kBadNumber, kBadNumber, kBadNumber, kBadNumber, kBadNumber, kBadNumber, kInvalid, kInvalid}},
    {"text 0", PolyVar("0"), 74,
     {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "false", kInvalid, kInvalid}},
    {"text -1", PolyVar("-1"), 74,
     {"-1", "-1", "-1", "4294967295", "-1", "-1", "-1", "4294967295", kOverflow, kOverflow, "true", kInvalid, kInvalid}},
    {"text 1.5e2", PolyVar(" 1.5e2"), 74,
     {" 1.5e2", "150", "1", "1", "1", "1", "1", "1", "1", "1", "true", kInvalid, kInvalid}},
    {"date", PolyVar(date), 75,
     {kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, "dt 738000/3600000", kInvalid}},
    {"duration", PolyVar(span), 76,
     {kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, "span 1/21600000"}},
  };
  // clang-format on
}

// Some results in the table look odd but are fixed behaviour. The unsigned 32-bit maximum prints
// as -1 although it converts to 4294967295 as a number. A bool converts to integers but not to
// double, and 0.5 is false because its whole part is 0. Narrow signed results are range-checked
// from the toInt64 value and unsigned ones from toUInt64, so the 64-bit maximum gives -1 as Int8
// but overflows as UInt32.
void checkConversionTable() {
  for (const Row& row : conversionTable()) {
    EXPECT_EQ(row.value.getType(), row.type) << row.what;
    for (size_t c = 0; c < kConversionCount; ++c) {
      // The same index picks the conversion and its expected text, and the message names both the
      // row and the conversion.
      EXPECT_EQ(kConversions[c].apply(row.value), row.expected[c]) << row.what << " " << kConversions[c].name;
      // A refused or accepted conversion leaves the value as it was.
      EXPECT_EQ(row.value.getType(), row.type) << row.what;
    }
  }
}

// Integer conversions of texts follow the 32-bit C library limits.
void checkTextNumbers() {
  // Integer conversion stops at the first character that does not fit and clamps to 32 bits, so
  // 2147483648 gives 2147483647 signed but stays whole unsigned. A negative text wraps in the
  // unsigned case: -4294967295 becomes 1. Hexadecimal is understood by the real conversion alone,
  // so 0x10 is 16 there and 0 as an integer. Text without a leading digit, such as .5, is an error
  // for integers.
  struct Case {
    const char* text;
    const char* toDouble;
    const char* toInt64;
    const char* toUInt64;
  } cases[] = {
      {"", kBadNumber, kBadNumber, kBadNumber},
      {"- 5", kBadNumber, kBadNumber, kBadNumber},
      {"+7", "7", "7", "7"},
      {"\t\n 42 ", "42", "42", "42"},
      {"2147483647", "2147483647", "2147483647", "2147483647"},
      {"2147483648", "2147483648", "2147483647", "2147483648"},
      {"-2147483648", "-2147483648", "-2147483648", "2147483648"},
      {"-2147483649", "-2147483649", "-2147483648", "2147483647"},
      {"4294967296", "4294967296", "2147483647", "4294967295"},
      {"-4294967295", "-4294967295", "-2147483648", "1"},
      {"99999999999999999999999", "1e+23", "2147483647", "4294967295"},
      {"-99999999999999999999999", "-1e+23", "-2147483648", "4294967295"},
      {"0x10", "16", "0", "0"},
      {"1,5", "1", "1", "1"},
      {"1.5", "1.5", "1", "1"},
      {".5", "0.5", kBadNumber, kBadNumber},
  };
  for (const auto& c : cases) {
    const PolyVar v(c.text);
    EXPECT_EQ(run([&] { return v.toDouble(); }), c.toDouble) << '"' << c.text << '"';
    EXPECT_EQ(run([&] { return v.toInt64(); }), c.toInt64) << '"' << c.text << '"';
    EXPECT_EQ(run([&] { return v.toUInt64(); }), c.toUInt64) << '"' << c.text << '"';
  }
}

// printf "%g" texts of reals.
void checkRealTexts() {
  // Six significant digits are kept and trailing zeros dropped. The exponent form starts when the
  // exponent reaches 6, so 100000 stays plain while 1234567 becomes 1.23457e+06.
  struct Case {
    PolyVar value;
    const char* expected;
  } cases[] = {
      {PolyVar(0.1), "0.1"},          {PolyVar(0.1f), "0.1"},       {PolyVar(1e20), "1e+20"},
      {PolyVar(123456789.0), "1.23457e+08"}, {PolyVar(1e-5), "1e-05"}, {PolyVar(-0.0), "-0"},
      {PolyVar(100000.0), "100000"},  {PolyVar(1234567.0), "1.23457e+06"}, {PolyVar(3.0f), "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.value.toString()), c.expected);
}

// Switches the whole process locale for one scope.
class LocaleScope {
public:
  // If the named locale is not installed, setlocale changes nothing and active() reports false.
  explicit LocaleScope(const char* name) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    // The name has to be copied before the next setlocale call, which may overwrite the string
    // that was returned.
    fSaved = current ? current : "C";
    fActive = std::setlocale(LC_ALL, name) != nullptr;
  }
  // Runs on early returns too, so a skipped or failed test does not leave its locale behind for
  // the next one.
  ~LocaleScope() { std::setlocale(LC_ALL, fSaved.c_str()); }
  bool active() const { return fActive; }

private:
  std::string fSaved;
  bool fActive = false;
};

}  // namespace

TEST(PolyVar, ConversionTable) { checkConversionTable(); }

TEST(PolyVar, TextToNumberFollowsCRules) { checkTextNumbers(); }

TEST(PolyVar, RealsPrintAsPercentG) { checkRealTexts(); }

TEST(PolyVar, GermanNumericLocaleChangesNoText) {
  LocaleScope german("de_DE.UTF-8");
  // The skip returns from the test at once; without the locale the checks below would merely
  // repeat the earlier tests.
  if (!german.active()) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  // The locale is really in force: the C library now writes a decimal comma.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%g", 2.5);
  // A fatal check, since the following tables prove nothing unless the decimal comma is really
  // active.
  ASSERT_STREQ(probe, "2,5");
  checkConversionTable();
  checkTextNumbers();
  checkRealTexts();
}

// The limits are powers of two, which a double holds exactly. 2^63 itself is too large for a
// signed result, while -2^63 fits. The next double below 2^63 is 1024 less and ends in 4784; below
// 2^64 the step is 2048. For an unsigned result -0.5 is refused although it would truncate to 0,
// but -0.0 is accepted.
TEST(PolyVar, RealToIntegerOutOfRangeOverflows) {
  const double two63 = 9223372036854775808.0, two64 = 18446744073709551616.0;
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    PolyVar value;
    const char* toInt64;
    const char* toUInt64;
  } cases[] = {
      {PolyVar(1e20), kOverflow, kOverflow},
      {PolyVar(1e20f), kOverflow, kOverflow},
      {PolyVar(two63), kOverflow, "9223372036854775808"},
      {PolyVar(-two63), "-9223372036854775808", kOverflow},
      {PolyVar(std::nextafter(two63, 0.0)), "9223372036854774784", "9223372036854774784"},
      {PolyVar(two64), kOverflow, kOverflow},
      {PolyVar(std::nextafter(two64, 0.0)), kOverflow, "18446744073709549568"},
      {PolyVar(nan), kOverflow, kOverflow},
      {PolyVar(float(nan)), kOverflow, kOverflow},
      {PolyVar(inf), kOverflow, kOverflow},
      {PolyVar(-inf), kOverflow, kOverflow},
      {PolyVar(-0.5), "0", kOverflow},
      {PolyVar(-0.0), "0", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run([&] { return c.value.toInt64(); }), c.toInt64) << text(c.value.toDouble());
    EXPECT_EQ(run([&] { return c.value.toUInt64(); }), c.toUInt64) << text(c.value.toDouble());
    // toBool depends on the same whole part as toInt64. Where that overflows, the same error is
    // expected, and otherwise any nonzero whole part is true, so -0.5 gives false.
    EXPECT_EQ(run([&] { return c.value.toBool(); }), c.toInt64[0] == '!' ? c.toInt64 : run([&] {
      return c.value.toInt64() != 0;
    }));
  }
}

TEST(PolyVar, TextsAreOwnedCopies) {
  char buffer[] = "first";
  PolyVar a(buffer);
  buffer[0] = 'X';  // the value holds its own copy
  EXPECT_EQ(text(a.toString()), "first");

  // Assigning to the copy must leave the first value's text alone.
  PolyVar b(a);
  b = PolyVar("changed");
  EXPECT_EQ(text(a.toString()), "first");
  EXPECT_EQ(text(b.toString()), "changed");

  PolyVar c(Vexil::String::String("from string"));
  EXPECT_EQ(c.getType(), PolyVarType::Text);
  c = a;  // text over text
  EXPECT_EQ(text(c.toString()), "first");
  // Changing the kind has to drop the old text as well as replace the type code.
  c = 5;  // number over text
  EXPECT_EQ(c.getType(), PolyVarType::Int32);
  a = c;  // text replaced by a number
  EXPECT_EQ(a.toInt64(), 5);

  PolyVar& self = b;
  // Self-assignment must not release the text before it has been copied.
  b = self;
  EXPECT_EQ(text(b.toString()), "changed");

  PolyVar moved(std::move(b));
  EXPECT_EQ(text(moved.toString()), "changed");
  // A moved-from value becomes Empty, so two values do not claim the same text.
  EXPECT_EQ(b.getType(), PolyVarType::Empty);  // NOLINT(bugprone-use-after-move)

  PolyVar nullText(static_cast<const char*>(nullptr));
  // A null pointer still makes a value of kind Text with no characters, which differs from an
  // Empty value.
  EXPECT_EQ(nullText.getType(), PolyVarType::Text);
  EXPECT_EQ(text(nullText.toString()), "");
}

TEST(PolyVar, ErrorsAreInternalLibraryErrors) {
  EXPECT_THROW(PolyVar(true).toDouble(), Vexil::Exceptions::VexilLibException);
  // A size is a multiple of the alignment, so 10 bytes mean an alignment of at most 2. Elements of
  // an array are therefore not all aligned for 8-byte access.
  static_assert(sizeof(PolyVar) == 10);
  EXPECT_EQ(PolyVar(int64_t(1)).getType(), PolyVarType::Int64);
  // The type of 1ull may be distinct from uint64_t, so this also shows that the literal finds an
  // unambiguous constructor.
  EXPECT_EQ(PolyVar(1ull).getType(), PolyVarType::UInt64);
}

}  // namespace poly_var_tests
