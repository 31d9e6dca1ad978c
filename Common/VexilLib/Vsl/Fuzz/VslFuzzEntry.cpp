// One input: evaluated as a calculated-column formula (declared variables of
// every class and a provider) and its first half as a row filter (columns
// declared as "float"). Checked: only the language's, the payloads' or the
// provider's own exceptions escape; error positions lie inside the input; a
// second evaluation gives the same outcome; the registry is left unchanged.
#include "VslFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Vsl/_VslRti.h"
#include "Vsl/_vsldatetime.h"
#include "Vsl/_vslparse.h"

namespace {

using namespace Vexil::Vsl;
using Vexil::Containers::PolyVarError;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
namespace PT = Vexil::Containers::PolyVarType;

struct FuzzProviderError {};

class FuzzProvider : public VslUnknownVarValueProvider {
public:
  explicit FuzzProvider(VslRTI& rti) : fRti(rti) {}
  bool getValue(const char* name, VslValue& value) override {
    const std::string n = name;
    if (n == "p") value.setInt(fRti.getIntClass(), 5);
    else if (n == "f") value.setFloat(fRti.getFloatClass(), -0.5);
    else if (n == "txt") value.setString(fRti.getStringClass(), "12.5h");
    else if (n == "dur") value.set(fRti.findClass("Duration"), PolyVar(GTimeDuration::fromParts(-3, 5)));
    else if (n == "day") value.set(fRti.findClass("Date"), PolyVar(GDateTime::fromParts(-5, 86399999)));
    else if (n == "huge") value.set(fRti.getFloatClass(), PolyVar(1e308));
    else if (n == "bad") throw FuzzProviderError();
    else return false;
    return true;
  }

private:
  VslRTI& fRti;
};

struct Environment {
  std::unique_ptr<VslRTI> rti = makeReportRegistry();
  std::uint32_t classCount = rti->classCount();
};

Environment& environment() {
  static Environment env;
  return env;
}

[[noreturn]] void violated(const char* what) {
  std::fprintf(stderr, "fuzz invariant violated: %s\n", what);
  std::abort();
}

std::string describe(const PolyVar& v) {
  std::string s = std::to_string(v.getType()) + ":";
  if (v.getType() == PT::DateTime) {
    const GDateTime d = v.toGDateTime();
    return s + std::to_string(d.dayNumber()) + "/" + std::to_string(d.msOfDay());
  }
  if (v.getType() == PT::Duration) {
    const GTimeDuration d = v.toGTimeDuration();
    return s + std::to_string(d.dayCount()) + "/" + std::to_string(d.msOfDay());
  }
  return s + v.toString().c_str();
}

std::string outcome(VslRTI& rti, const char* text, std::int32_t size, bool asFilter) {
  FuzzProvider provider(rti);
  try {
    VslParser parser(new VslStrInputStream(text, size), rti);
    if (asFilter) {
      // Report filters declare numbers as "float", whatever their payload.
      parser.declareVariable("c1", rti.getFloatClass(), PolyVar(3));
      parser.declareVariable("c2", rti.getFloatClass(), PolyVar(2.25));
      parser.declareVariable("c3", rti.getStringClass(), PolyVar("Open"));
    } else {
      parser.declareVariable("n", rti.getIntClass(), PolyVar(7));
      parser.declareVariable("m", rti.getIntClass(), PolyVar(-2147483647 - 1));
      parser.declareVariable("x", rti.getFloatClass(), PolyVar(2.5));
      parser.declareVariable("z", rti.getFloatClass(), PolyVar(0.0));
      parser.declareVariable("s", rti.getStringClass(), PolyVar("abc"));
      parser.declareVariable("d", rti.findClass("Duration"), PolyVar(GTimeDuration::hours(8)));
      parser.declareVariable("t", rti.findClass("Date"), PolyVar(GDateTime::fromParts(739000, 36000000)));
      parser.declareVariable("v", rti.getVoidClass(), PolyVar());
    }
    parser.setUnknownVarValueProvider(&provider);
    const PolyVar result = parser.evaluate();
    std::string s = describe(result);
    if (asFilter) s += result.toInt32() != 0 ? " pass" : " drop";
    return s;
  } catch (const VslRuntimeException& e) {
    if (e.getPosition() < 0 || e.getPosition() > size) violated("error position outside the input");
    return "E" + std::to_string(e.getPosition()) + ":" + e.what();
  } catch (const PolyVarError& e) {
    return std::string("P:") + e.what();
  } catch (const FuzzProviderError&) {
    return "X";
  }
  // Anything else (a failed assertion, a bad_alloc) escapes and ends the run.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  Environment& env = environment();
  // A private copy, so that reading past the end is caught by the sanitizer.
  const std::unique_ptr<char[]> text(new char[size ? size : 1]);
  if (size) std::memcpy(text.get(), data, size);
  const auto n = static_cast<std::int32_t>(size);

  const std::string first = outcome(*env.rti, text.get(), n, false);
  if (outcome(*env.rti, text.get(), n, false) != first) violated("two evaluations differ");
  outcome(*env.rti, text.get(), n / 2, true);
  if (env.rti->classCount() != env.classCount) violated("the registry changed");
  return 0;
}
