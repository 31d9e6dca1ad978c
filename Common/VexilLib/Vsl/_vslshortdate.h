// Reading a date typed in the user's short date format, as formulas compare
// dates with texts. The format is the window library's kind: the letters d, m
// and y (any case, repeated) in the user's order with one separator, for
// example "dd/MM/yyyy", "M/d/yyyy" or "yyyy-MM-dd".
#pragma once

#include <string>

#include "_datetime.h"

namespace Vexil::Vsl {

// The format new registries start with; start-up sets it from the platform's
// locale facts, tests pin it.
const std::string& vslDefaultShortDateFormat();
void setVslDefaultShortDateFormat(std::string format);

// Reads day, month and year in the format's order, separated by its
// separator, with blanks allowed around the whole text. A year of one or two
// digits falls in the current century. False when the text is no valid date.
bool parseShortDate(const char* text, const std::string& format, DateTime::GDateTime& result);

}  // namespace Vexil::Vsl
