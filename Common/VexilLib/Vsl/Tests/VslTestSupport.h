// Shared fixture of the formula language tests: a report registry, a few
// declared variables of every class, a recording provider, and helpers that
// evaluate a formula into a comparable outcome.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "Vsl/_VslRti.h"
#include "Vsl/_vsldatetime.h"
#include "Vsl/_vsloperators.h"
#include "Vsl/_vslparse.h"

namespace VslTest {

using namespace Vexil::Vsl;
using Vexil::Containers::PolyVar;
using Vexil::Containers::PolyVarError;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
namespace PT = Vexil::Containers::PolyVarType;

struct MyProviderError : std::exception {
  const char* what() const noexcept override { return "provider refused"; }
};

// Answers p (int 5), q (float 0.5) and throws for bad; counts its calls.
class RecordingProvider : public VslUnknownVarValueProvider {
public:
  explicit RecordingProvider(VslRTI& rti) : fRti(rti) {}
  bool getValue(const char* name, VslValue& value) override {
    ++calls;
    const std::string n = name;
    if (n == "p") {
      value.setInt(fRti.getIntClass(), 5);
      return true;
    }
    if (n == "q") {
      value.setFloat(fRti.getFloatClass(), 0.5);
      return true;
    }
    if (n == "n") {  // declared as well: must never be asked
      value.setInt(fRti.getIntClass(), -1);
      return true;
    }
    if (n == "inf") {  // a host value that is not finite
      value.setFloat(fRti.getFloatClass(), std::numeric_limits<double>::infinity());
      return true;
    }
    if (n == "weird") {  // an "int" whose payload is no number
      value.setString(fRti.getIntClass(), "x");
      return true;
    }
    if (n == "bad") throw MyProviderError();
    return false;
  }
  int calls = 0;

private:
  VslRTI& fRti;
};

// Shortest round-trip text of a double, independent of the locale.
inline std::string doubleText(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

inline std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
// "hh:mm:ss.mmm" of milliseconds within a day.
inline std::string clock(std::int32_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return buf;
}

// A payload as a comparable text: "<type>:<value>".
inline std::string payloadText(const PolyVar& v) {
  const auto type = v.getType();
  std::string value;
  switch (type) {
    case PT::Double:
    case PT::Float:
      value = doubleText(v.toDouble());
      break;
    case PT::DateTime: {
      const GDateTime d = v.toGDateTime();
      int y, m, day;
      d.decodeDate(y, m, day);
      value = std::to_string(y) + "-" + two(m) + "-" + two(day) + " " + clock(d.msOfDay());
      break;
    }
    case PT::Duration: {
      const GTimeDuration d = v.toGTimeDuration();
      value = std::to_string(d.dayCount()) + "d " + clock(d.msOfDay());
      break;
    }
    default:
      value = v.toString().c_str();
  }
  return std::to_string(type) + ":" + value;
}

// t = 1 March 2024 10:00, t2 = 28 February 2024 12:00.
inline const GDateTime kT = GDateTime(2024, 3, 1, 10, 0, 0, 0);
inline const GDateTime kT2 = GDateTime(2024, 2, 28, 12, 0, 0, 0);

class VslFixture {
public:
  VslFixture() : rti(makeReportRegistry()), provider(*rti) { rti->setShortDateFormat("dd/mm/yyyy"); }

  void declareAll(VslParser& parser) const {
    parser.declareVariable("n", rti->getIntClass(), PolyVar(7));
    parser.declareVariable("x", rti->getFloatClass(), PolyVar(2.5));
    parser.declareVariable("s", rti->getStringClass(), PolyVar("abc"));
    parser.declareVariable("d", rti->findClass("Duration"), PolyVar(GTimeDuration::hours(8)));
    parser.declareVariable("t", rti->findClass("Date"), PolyVar(kT));
    parser.declareVariable("t2", rti->findClass("Date"), PolyVar(kT2));
    parser.declareVariable("v", rti->getVoidClass(), PolyVar());
  }

  // "<type>:<value>" of the result, or "ERR@<position>:<message>" for a
  // language error, "POLY:<message>" for a payload conversion error and
  // "PROVIDER" for the provider's own exception.
  std::string eval(const std::string& text) {
    try {
      VslParser parser(new VslStrInputStream(text.data(), static_cast<std::int32_t>(text.size())), *rti);
      declareAll(parser);
      parser.setUnknownVarValueProvider(&provider);
      return payloadText(parser.evaluate());
    } catch (const VslRuntimeException& e) {
      return "ERR@" + std::to_string(e.getPosition()) + ":" + e.what();
    } catch (const PolyVarError& e) {
      return std::string("POLY:") + e.what();
    } catch (const MyProviderError&) {
      return "PROVIDER";
    }
  }

  // The class name of the result, through `typeof (...)`.
  std::string classOf(const std::string& text) {
    const std::string r = eval("typeof (" + text + ")");
    return r.rfind("74:", 0) == 0 ? r.substr(3) : r;
  }

  std::unique_ptr<VslRTI> rti;
  RecordingProvider provider;
};

}  // namespace VslTest
