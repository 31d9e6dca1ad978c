/*
 * Gives the formula language durations and dates as two classes whose operator tables point at the
 * functions here. An operator takes its left operand from the payload and its right one through
 * toDuration or toDate, which also read texts; only scaling wants a plain number instead.
 * Arithmetic runs on signed 64-bit totals of milliseconds and is range-checked before the result
 * replaces the left value. Errors leave through the observer's report, which throws, so a failed
 * operator has not yet written its result. Subtracting two dates needs "Duration" in the same
 * registry, which registerDateClass ensures.
 */
#include "Vsl/_vsldatetime.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Vsl/_VslRti.h"
#include "Vsl/_vsllexer.h"
#include "Vsl/_vslshortdate.h"

namespace Vexil::Vsl {

using DateTime::GDateTime;
using DateTime::GTimeDuration;
using DateTime::kMsPerDay;
namespace PT = Containers::PolyVarType;
using Tok = VslLexer;

namespace {

// Totals of milliseconds whose whole days fit the 32-bit day counts.
constexpr std::int64_t kMinTotal = std::int64_t(std::numeric_limits<std::int32_t>::min()) * kMsPerDay;
// The last millisecond of day 2147483647. The addition is done in 64 bits, because the day limit
// plus one would overflow 32.
constexpr std::int64_t kMaxTotal = (std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) * kMsPerDay - 1;

// Both ends are included. The limits are near 1.9e17 in size, so the sum or difference of two
// totals in range cannot overflow 64 bits, and operators may compute first and check afterwards.
bool totalFits(std::int64_t total) { return total >= kMinTotal && total <= kMaxTotal; }

// A real count of milliseconds, truncated toward zero; nothing non-finite or
// out of range is ever converted to an integer.
bool truncateTotal(long double total, std::int64_t& result) {
  // A NaN must be caught here: both range comparisons below are false for it, so it would reach
  // the integer conversion, which is undefined for such a value.
  if (!std::isfinite(total)) return false;
  const long double t = std::trunc(total);
  if (t < static_cast<long double>(kMinTotal) || t > static_cast<long double>(kMaxTotal)) return false;
  result = static_cast<std::int64_t>(t);
  return true;
}

// Since report does not return, a total out of range never reaches the conversion to days.
GTimeDuration durationOf(VslRuntimeErrorObserver& observer, std::int64_t total) {
  if (!totalFits(total)) observer.report("Duration out of range");
  return GTimeDuration::milliseconds(total);
}

// The inverse of the split in dateOf. The day is widened before the multiplication, which would
// not fit 32 bits.
std::int64_t totalOf(const GDateTime& d) { return std::int64_t(d.dayNumber()) * kMsPerDay + d.msOfDay(); }

GDateTime dateOf(VslRuntimeErrorObserver& observer, std::int64_t total) {
  if (!totalFits(total)) observer.report("Date out of range");
  std::int64_t day = total / kMsPerDay;
  std::int64_t ms = total % kMsPerDay;
  // Division truncates toward zero, but the time of day must not be negative. A total of -1 first
  // gives day 0 and -1 ms; borrowing a day makes it day -1 at its last millisecond.
  if (ms < 0) {
    --day;
    ms += kMsPerDay;
  }
  return GDateTime::fromParts(static_cast<std::int32_t>(day), static_cast<std::int32_t>(ms));
}

// The terminating zero is neither a blank nor a digit, so the scanning loops stop at the end of
// the text without a length.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as the C library's "%lf" reads it, but decimal only and
// independent of the locale: [sign] digits [. digits] [e [sign] digits].
bool readDecimal(const char*& p, double& value) {
  // The scan works on a copy; the caller's pointer moves only when a number was read.
  const char* s = p;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // The sign is kept out of the parsed range, because from_chars does not accept a plus. It is
  // applied at the end.
  const char* start = s;
  bool digits = false;
  while (isDigit(*s)) ++s, digits = true;
  if (*s == '.') {
    ++s;
    while (isDigit(*s)) ++s, digits = true;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (!digits) return false;
  if (*s == 'e' || *s == 'E') {
    const char* e = s + 1;
    if (*e == '+' || *e == '-') ++e;
    // An exponent counts only when a digit follows. In "5e" the number ends before the "e", which
    // parseHours then sees as the unit and refuses.
    if (isDigit(*e)) {
      while (isDigit(*e)) ++e;
      s = e;
    }
  }
  const auto parsed = std::from_chars(start, s, value, std::chars_format::general);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large for a double: an infinity that the range check then refuses.
    value = std::numeric_limits<double>::infinity();
  } else if (parsed.ec != std::errc() || parsed.ptr != s) {
    // A bare fraction such as ".5" is not taken by from_chars; read it with a leading 0.
    const std::string padded = "0" + std::string(start, s);
    const auto again = std::from_chars(padded.data(), padded.data() + padded.size(), value);
    if (again.ec != std::errc()) return false;
  }
  if (negative) value = -value;
  p = s;
  return true;
}

// "<number> <word>" with the word exactly "h": the hours as a total of milliseconds.
bool parseHours(const char* text, long double& totalMs) {
  const char* p = text;
  while (isBlank(*p)) ++p;
  double hours = 0;
  if (!readDecimal(p, hours)) return false;
  while (isBlank(*p)) ++p;
  const char* word = p;
  while (*p && !isBlank(*p) && p - word < 255) ++p;
  // The unit is case-sensitive and exactly one letter long, so "5H" and "5 hours" are refused.
  if (p - word != 1 || word[0] != 'h') return false;
  // "1.5 h" gives 5400000. The product may still have a fraction or be infinite; the caller passes
  // it to truncateTotal before using it as an integer.
  totalMs = static_cast<long double>(hours) * 3600000.0L;
  return true;
}

// Being noreturn, it lets toDuration end in a call to it without a return statement.
[[noreturn]] void reportInvalidDuration(VslRuntimeErrorObserver& observer, const VslValue& value) {
  // A payload without a text form raises its own conversion error here.
  const String::String text = value.getValue().toString();
  observer.report("'%s' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)",
                  text.c_str());
}

GTimeDuration durationOfPayload(const VslValue& v) { return v.getValue().toGTimeDuration(); }

// "Duration"
void durationAdd(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  // Both operands are copied out before the left value is overwritten with the result. A duration
  // of 5 hours plus the text "1.5h" is 18000000 + 5400000 = 23400000 ms.
  const GTimeDuration a = durationOfPayload(l);
  const GTimeDuration b = toDuration(o, r);
  l.set(l.getClass(), PolyVar(durationOf(o, a.toMilliseconds() + b.toMilliseconds())));
}
void durationSub(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const GTimeDuration a = durationOfPayload(l);
  const GTimeDuration b = toDuration(o, r);
  l.set(l.getClass(), PolyVar(durationOf(o, a.toMilliseconds() - b.toMilliseconds())));
}
double scaleFactor(VslRuntimeErrorObserver& o, const VslValue& r) {
  const VslClassRTI* cls = r.getClass();
  // The kind decides, not the name. A value without a class counts as kindOther and is refused
  // with an empty name in the message.
  const auto kind = cls ? cls->getKind() : VslClassRTI::kindOther;
  if (kind != VslClassRTI::kindInt && kind != VslClassRTI::kindFloat)
    o.report("Duration can not be multipled by %s", cls ? cls->getName().c_str() : "");
  return r.getValue().toDouble();
}
void durationMul(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const GTimeDuration a = durationOfPayload(l);
  const double f = scaleFactor(o, r);
  std::int64_t total = 0;
  // The product is formed in floating point, so an excessive one is refused instead of wrapping. A
  // fraction of a millisecond is dropped: 1 ms times 1.5 stays 1 ms.
  if (!truncateTotal(static_cast<long double>(a.toMilliseconds()) * f, total)) o.report("Duration out of range");
  l.set(l.getClass(), PolyVar(durationOf(o, total)));
}
void durationDiv(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const GTimeDuration a = durationOfPayload(l);
  const double f = scaleFactor(o, r);
  // Tested before dividing, or the infinity or NaN would be reported as a range error instead.
  if (f == 0) o.report("Division by zero");
  std::int64_t total = 0;
  if (!truncateTotal(static_cast<long double>(a.toMilliseconds()) / f, total)) o.report("Duration out of range");
  l.set(l.getClass(), PolyVar(durationOf(o, total)));
}
void durationNeg(VslRTI&, VslRuntimeErrorObserver& o, VslValue& v) {
  const GTimeDuration a = durationOfPayload(v);
  // Negation can leave the range: the negative of kMinTotal is one more than kMaxTotal and is
  // reported.
  v.set(v.getClass(), PolyVar(durationOf(o, -a.toMilliseconds())));
}
// The callback gets the three-way ordering and tests it against 0. The left value turns from a
// duration into an int of 1 or 0, so a following operator is looked up in the int class.
template <class Cmp>
void durationCompare(VslRTI& rti, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r, Cmp cmp) {
  const GTimeDuration a = durationOfPayload(l);
  const GTimeDuration b = toDuration(o, r);
  // By days, then by milliseconds.
  l.setInt(rti.getIntClass(), cmp(a <=> b) ? 1 : 0);
}
// The operator tables hold plain function pointers, so each comparison needs a function of its own
// to fix the test.
void durLess(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { durationCompare(t, o, l, r, [](auto c) { return c < 0; }); }
void durLessEq(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { durationCompare(t, o, l, r, [](auto c) { return c <= 0; }); }
void durGreater(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { durationCompare(t, o, l, r, [](auto c) { return c > 0; }); }
void durGreaterEq(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { durationCompare(t, o, l, r, [](auto c) { return c >= 0; }); }
void durEqual(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { durationCompare(t, o, l, r, [](auto c) { return c == 0; }); }
void durNotEqual(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { durationCompare(t, o, l, r, [](auto c) { return c != 0; }); }

// "Date"
void dateAdd(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const GDateTime a = l.getValue().toGDateTime();
  const GTimeDuration b = toDuration(o, r);
  // Going through the total carries over midnight: 23:00 plus "2h" makes 90000000 ms within the
  // day, which dateOf splits into the next day at 3600000 ms.
  l.set(l.getClass(), PolyVar(dateOf(o, totalOf(a) + b.toMilliseconds())));
}
void dateSub(VslRTI& rti, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const GDateTime a = l.getValue().toGDateTime();
  // The right payload selects the meaning. A date-time gives a duration; anything else must be a
  // duration and gives a date. A text is therefore read as hours here, not as a date.
  if (r.getValue().getType() == PT::DateTime) {
    const VslClassRTI* durationClass = rti.findClass("Duration");
    if (!durationClass) o.report("operator %s is not defined for type %s", "-", "Date");
    const GDateTime b = r.getValue().toGDateTime();
    // The left value changes class along with its payload, so later operators come from the
    // "Duration" table.
    l.set(durationClass, PolyVar(durationOf(o, totalOf(a) - totalOf(b))));
    return;
  }
  const GTimeDuration b = toDuration(o, r);
  l.set(l.getClass(), PolyVar(dateOf(o, totalOf(a) - b.toMilliseconds())));
}
// A text on the right means midnight of its day, so a date with a later time on that same day
// compares greater than it, not equal.
template <class Cmp>
void dateCompare(VslRTI& rti, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r, Cmp cmp) {
  const GDateTime a = l.getValue().toGDateTime();
  const GDateTime b = toDate(rti, o, r);
  // By day, then by milliseconds.
  l.setInt(rti.getIntClass(), cmp(a <=> b) ? 1 : 0);
}
void dateLess(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { dateCompare(t, o, l, r, [](auto c) { return c < 0; }); }
void dateLessEq(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { dateCompare(t, o, l, r, [](auto c) { return c <= 0; }); }
void dateGreater(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { dateCompare(t, o, l, r, [](auto c) { return c > 0; }); }
void dateGreaterEq(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { dateCompare(t, o, l, r, [](auto c) { return c >= 0; }); }
void dateEqual(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { dateCompare(t, o, l, r, [](auto c) { return c == 0; }); }
void dateNotEqual(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { dateCompare(t, o, l, r, [](auto c) { return c != 0; }); }

// The six functions share one type, so a swapped argument would still compile; keep the order at
// the callers.
void addComparisons(VslClassRTI& cls, VslBinaryOperator less, VslBinaryOperator lessEq, VslBinaryOperator greater,
                    VslBinaryOperator greaterEq, VslBinaryOperator equal, VslBinaryOperator notEqual) {
  cls.addBinaryOperator(Tok::tkLess, less);
  cls.addBinaryOperator(Tok::tkLessEqual, lessEq);
  cls.addBinaryOperator(Tok::tkGreater, greater);
  cls.addBinaryOperator(Tok::tkGreaterEqual, greaterEq);
  cls.addBinaryOperator('=', equal);
  cls.addBinaryOperator(Tok::tkNotEqual, notEqual);
}

}  // namespace

GTimeDuration toDuration(VslRuntimeErrorObserver& observer, const VslValue& value) {
  const PolyVar& payload = value.getValue();
  // The payload type is tested, not the value's class. A bare number has no unit and ends in the
  // report below.
  if (payload.getType() == PT::Duration) return payload.toGTimeDuration();
  if (payload.getType() == PT::Text) {
    const String::String text = payload.toString();
    long double totalMs = 0;
    if (parseHours(text.c_str(), totalMs)) {
      std::int64_t total = 0;
      if (!truncateTotal(totalMs, total)) observer.report("Duration out of range");
      return durationOf(observer, total);
    }
  }
  reportInvalidDuration(observer, value);
}

GDateTime toDate(const VslRTI& registry, VslRuntimeErrorObserver& observer, const VslValue& value) {
  const PolyVar& payload = value.getValue();
  if (payload.getType() == PT::DateTime) return payload.toGDateTime();
  // Fetched before the type is checked, because the error message quotes it for other payloads
  // too.
  const String::String text = payload.toString();
  GDateTime result;
  if (payload.getType() == PT::Text && parseShortDate(text.c_str(), registry.getShortDateFormat(), result))
    return result;
  observer.report("'%s' is not a valid date expression. Correct format is %s", text.c_str(),
                  registry.getShortDateFormat().c_str());
}

VslClassRTI* registerDurationClass(VslRTI& registry) {
  VslClassRTI* cls = registry.addClass("Duration");
  // addClass uses the name only to choose the bucket and leaves the entry unnamed. Lookups compare
  // the entry's own name, so both calls must use the same one.
  cls->setName("Duration");
  cls->addBinaryOperator('+', durationAdd);
  cls->addBinaryOperator('-', durationSub);
  // Operators are looked up in the left operand's class, so this serves a duration times a number,
  // not a number times a duration.
  cls->addBinaryOperator('*', durationMul);
  cls->addBinaryOperator('/', durationDiv);
  addComparisons(*cls, durLess, durLessEq, durGreater, durGreaterEq, durEqual, durNotEqual);
  cls->addUnaryOperator('-', durationNeg);
  return cls;
}

VslClassRTI* registerDateClass(VslRTI& registry) {
  // Date - Date looks "Duration" up by name while evaluating.
  if (!registry.findClass("Duration")) registerDurationClass(registry);
  VslClassRTI* cls = registry.addClass("Date");
  cls->setName("Date");
  cls->addBinaryOperator('+', dateAdd);
  cls->addBinaryOperator('-', dateSub);
  addComparisons(*cls, dateLess, dateLessEq, dateGreater, dateGreaterEq, dateEqual, dateNotEqual);
  return cls;
}

std::unique_ptr<VslRTI> makeReportRegistry() {
  auto registry = std::make_unique<VslRTI>();
  // Registered first, so that registerDateClass finds "Duration" and does not add another entry.
  registerDurationClass(*registry);
  registerDateClass(*registry);
  return registry;
}

}  // namespace Vexil::Vsl
