/*
 * Decides which typed characters a cell editor lets through and converts between time text and day
 * fractions. The callers pass the separators in, so only localeSeparators reads the system locale.
 * parseTime strips an AM/PM suffix first, then reads the numbers, and checks their ranges last. It
 * yields a fraction of a day from 0 up to, but not including, 1, and formatTime turns such a
 * fraction back into text.
 */
#include "TreeGridCellText.h"

#include <QLocale>
#include <QString>
#include <cctype>
#include <cmath>
#include <vector>

namespace TreeGridText {

namespace {

bool isDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }
bool isControl(char32_t ch) { return ch < 0x20 || ch == 0x7F; }

// The first character of a locale format that is neither a letter nor a space.
char32_t separatorOf(const QString& format, char32_t fallback) {
  // The apostrophe is skipped because Qt formats use it to quote literal text. "dd.MM.yyyy" gives
  // '.'.
  for (QChar c : format)
    if (!c.isLetter() && !c.isSpace() && c != u'\'') return c.unicode();
  return fallback;
}

char32_t toLowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

}  // namespace

Separators localeSeparators() {
  QLocale locale = QLocale::system();
  Separators s;
  s.date = separatorOf(locale.dateFormat(QLocale::ShortFormat), U'/');
  s.time = separatorOf(locale.timeFormat(QLocale::ShortFormat), U':');
  return s;
}

bool editorAccepts(int columnType, char32_t ch, const Separators& separators) {
  switch (columnType) {
    case 1: return isDigit(ch);
    case 2: return isDigit(ch) || isControl(ch) || ch == separators.date || ch == separators.time;
    case 3: return isDigit(ch) || isControl(ch) || ch == separators.date;
    default: return true;
  }
}

std::optional<double> parseTime(const std::string& text, char32_t separator) {
  std::u32string s = QString::fromStdString(text).trimmed().toStdU32String();
  // An AM/PM suffix (also a lone A or P) turns a 12-hour time into 24 hours.
  int meridiem = 0;  // 1 am, 2 pm
  auto endsWith = [&](const std::u32string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
      if (toLowerAscii(s[s.size() - suffix.size() + i]) != suffix[i]) return false;
    return true;
  };
  for (auto [suffix, kind] : {std::pair{std::u32string(U"am"), 1}, {U"pm", 2}, {U"a", 1}, {U"p", 2}}) {
    if (endsWith(suffix)) {
      s.resize(s.size() - suffix.size());
      meridiem = kind;
      break;
    }
  }
  while (!s.empty() && s.back() == U' ') s.pop_back();
  if (s.empty()) return std::nullopt;

  std::vector<int> parts{0};
  bool digitSeen = false;
  for (char32_t c : s) {
    if (isDigit(c)) {
      // Tested before the multiplication, so a part stops at 99999 and cannot overflow an int.
      if (parts.back() > 9999) return std::nullopt;
      parts.back() = parts.back() * 10 + static_cast<int>(c - U'0');
      digitSeen = true;
    } else if (c == separator && digitSeen) {
      parts.push_back(0);
      digitSeen = false;
    } else {
      return std::nullopt;
    }
  }
  if (!digitSeen || parts.size() > 3) return std::nullopt;
  int h = parts[0];
  int m = parts.size() > 1 ? parts[1] : 0;
  int sec = parts.size() > 2 ? parts[2] : 0;
  if (meridiem) {
    if (h < 1 || h > 12) return std::nullopt;
    // Hour 12 becomes 0 before the pm shift: 12 am is 0 and 12 pm is 12. 7:30 pm becomes 19:30, or
    // 70200 / 86400 = 0.8125.
    h %= 12;
    if (meridiem == 2) h += 12;
  }
  if (h > 23 || m > 59 || sec > 59) return std::nullopt;
  return (h * 3600 + m * 60 + sec) / 86400.0;
}

std::string formatTime(double dayFraction, char32_t separator) {
  double frac = dayFraction - std::floor(dayFraction);
  // A fraction just below 1 can round up to 86400 seconds; the remainder wraps it to 0:00:00.
  long total = std::lround(frac * 86400.0) % 86400;
  char buf[32];
  std::string sep = QString::fromStdU32String(std::u32string(1, separator)).toStdString();
  std::snprintf(buf, sizeof buf, "%ld%s%02ld%s%02ld", total / 3600, sep.c_str(), total / 60 % 60, sep.c_str(),
                total % 60);
  return buf;
}

}  // namespace TreeGridText
