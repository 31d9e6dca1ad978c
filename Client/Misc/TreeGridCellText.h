// The tree grid's text rules for typed cells: which characters the in-place
// editor lets through per column type, and the time texts of time columns.
// Plain functions, so they are tested without a window.
#pragma once

#include <optional>
#include <string>

namespace TreeGridText {

// The separators the editor lets through in date and time columns; taken
// from the user's locale unless set.
struct Separators {
  char32_t date = U'/';
  char32_t time = U':';
};
Separators localeSeparators();

// Whether the open editor of a column of that type takes the character.
// Integer columns take digits only (no control characters either); date
// columns digits, control characters and the date separator; time columns
// also the time separator.
bool editorAccepts(int columnType, char32_t ch, const Separators& separators);

// The text as a day fraction: hours[:minutes[:seconds]] with an optional
// AM/PM; nothing when it is not a time.
std::optional<double> parseTime(const std::string& text, char32_t separator);
// A day fraction as h:mm:ss.
std::string formatTime(double dayFraction, char32_t separator);

}  // namespace TreeGridText
