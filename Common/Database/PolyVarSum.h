// The sum of two values as the timesheet totals add them: an empty operand
// gives the other; integers add as 64-bit (signed when the left one is),
// with a real number as a double; durations and dates add as spans.
#pragma once

#include "_polyvar.h"

Vexil::Containers::PolyVar addPolyVars(const Vexil::Containers::PolyVar& a, const Vexil::Containers::PolyVar& b);
