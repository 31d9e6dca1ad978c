// Approvals take exactly the times the approver's view shows. A to-do is
// brought up to date from the server when the approval changes it; a time a
// member changed there after the view showed it is not approved but left
// waiting, and counted so the view can say so once it shows the new time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TodoViewRules.h"

namespace Vexil::Odb {
class OdbStorage;
}

namespace TodoViews {

// A day's time of a to-do as the view shows it, in milliseconds.
struct ShownDay {
  std::uint32_t elementId = 0;
  std::int32_t day = 0;
  std::int64_t ms = 0;
};
// A to-do's booked time waiting for approval, as the view shows it.
struct ShownBooked {
  std::uint32_t elementId = 0;
  std::int64_t ms = 0;
};

// Read from this profile's copies before the change begins.
std::vector<ShownDay> shownDays(Vexil::Odb::OdbStorage* storage, const std::vector<DayApproval>& approvals);
ShownBooked shownBooked(Vexil::Odb::OdbStorage* storage, std::uint32_t elementId);

// Inside the client transaction block: approves each pending day whose time
// is still the one shown; answers how many had changed since.
int approveShownDays(Vexil::Odb::OdbStorage* storage, const std::vector<ShownDay>& days);
// The to-do's whole booked time, when it is still the one shown; answers 1
// when it had changed since, else 0.
int approveShownBooked(Vexil::Odb::OdbStorage* storage, const ShownBooked& booked);
// Inside the block: the to-do brought up to date; whether its booked time
// is still the one shown (false for a to-do that is gone).
bool bookedAsShown(Vexil::Odb::OdbStorage* storage, const ShownBooked& booked);

// The user's notice after approvals that left changed times waiting.
std::string changedSinceShownText(int changed);

}  // namespace TodoViews
