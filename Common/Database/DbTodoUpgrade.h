// What the server's to-do upgrade rebuilds a to-do's day list from.
#pragma once

#include <cstdint>
#include <vector>

class TaskTimesheet;

// The days from `fromDay` to the timesheet's last day that carry a value,
// ascending.
std::vector<std::int32_t> timesheetDaysWithValues(const TaskTimesheet& sheet, std::int32_t fromDay);
