// Time frames of timesheet columns: a report period is cut into days, weeks,
// months, quarters or years, each frame starting where the previous ended.
#pragma once

#include <cstdint>
#include <string>

#include "_datetime.h"

// Stored in report designs: 0 none, 1 daily, 2 weekly, 3 monthly,
// 4 quarterly, 5 yearly, 6 all.
using ReportTimeFrame = std::uint8_t;

// The start of the frame after the one starting at `start`. Days and weeks
// keep the time of day; months, quarters and years clamp the day to the
// month's length and start at midnight.
Vexil::DateTime::GDateTime advanceTimeFrame(const Vexil::DateTime::GDateTime& start, ReportTimeFrame frame);
// The caption of the frame [start, end) in the locale's date formats.
std::string timeFrameCaption(ReportTimeFrame frame, const Vexil::DateTime::GDateTime& start,
                             const Vexil::DateTime::GDateTime& end);
