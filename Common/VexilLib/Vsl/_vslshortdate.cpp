/*
 * Reads a typed date by a short date format and holds the default format for the whole process.
 * parseShortDate first takes the field order and the separator from the format, then walks the
 * text once, and writes the result only after the date has proved valid.
 */
#include "Vsl/_vslshortdate.h"

namespace Vexil::Vsl {

namespace {

std::string& defaultFormat() {
  static std::string format = "dd/MM/yyyy";
  return format;
}

bool isBlankChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Up to `maxDigits` digits; false when there is none or too many.
bool readNumber(const char*& p, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (isDigitChar(*p)) {
    // The limit also keeps value within an int: six digits reach 999999 at most.
    if (++digits > maxDigits) return false;
    value = value * 10 + (*p - '0');
    ++p;
  }
  return digits > 0;
}

}  // namespace

const std::string& vslDefaultShortDateFormat() { return defaultFormat(); }

void setVslDefaultShortDateFormat(std::string format) { defaultFormat() = std::move(format); }

bool parseShortDate(const char* text, const std::string& format, DateTime::GDateTime& result) {
  if (!text) return false;
  // The order of the three fields and the separator, from the format.
  char order[3];
  int fields = 0;
  char separator = '/';
  bool haveSeparator = false;
  char last = 0;
  for (char f : format) {
    const char c = lower(f);
    if (c == 'd' || c == 'm' || c == 'y') {
      // A run of equal letters is one field, whatever its length: dd/MM/yyyy gives d, m, y.
      if (c != last && fields < 3) order[fields++] = c;
      last = c;
    } else if (!haveSeparator && c != ' ') {
      separator = f;
      haveSeparator = true;
    }
  }
  if (fields != 3) return false;

  const char* p = text;
  while (isBlankChar(*p)) ++p;
  int year = 0, month = 0, day = 0, yearDigits = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // The separator must follow the digits directly; blanks are skipped just at the two ends of
      // the text.
      if (*p != separator) return false;
      ++p;
    }
    int value = 0, digits = 0;
    if (!readNumber(p, order[i] == 'y' ? 6 : 2, value, digits)) return false;
    if (order[i] == 'd') day = value;
    else if (order[i] == 'm') month = value;
    else { year = value; yearDigits = digits; }
  }
  while (isBlankChar(*p)) ++p;
  if (*p != 0) return false;
  // Years of one or two digits fall in the current century: in 2030, 24 becomes 2024 and 99
  // becomes 2099.
  if (yearDigits <= 2) year += DateTime::GDateTime::now().year() / 100 * 100;
  if (!DateTime::GDateTime::isValidDate(year, month, day)) return false;
  result = DateTime::GDateTime(year, month, day);
  return true;
}

}  // namespace Vexil::Vsl
