// The host classes "Duration" and "Date" of the formula language, their
// conversions from texts, and the registry the table reports use.
#pragma once

#include <memory>

#include "Vsl/_vslvalue.h"
#include "_datetime.h"

namespace Vexil::Vsl {

class VslClassRTI;
class VslRTI;
class VslRuntimeErrorObserver;

// Add the class to the registry with its operators and return its entry.
// "Date" subtracts dates into "Duration", so it adds "Duration" as well
// when the registry has none.
VslClassRTI* registerDurationClass(VslRTI& registry);
VslClassRTI* registerDateClass(VslRTI& registry);

// A registry with "Duration" and "Date" registered, as the reports need it.
std::unique_ptr<VslRTI> makeReportRegistry();

// A duration payload as it is, or a text "<number> h" (for example "5h",
// "1.5 h", "-2h"); anything else is reported as not a valid duration.
DateTime::GTimeDuration toDuration(VslRuntimeErrorObserver& observer, const VslValue& value);
// A date-time payload as it is, or a text in the registry's short date
// format (that day at midnight); anything else is reported.
DateTime::GDateTime toDate(const VslRTI& registry, VslRuntimeErrorObserver& observer, const VslValue& value);

}  // namespace Vexil::Vsl
