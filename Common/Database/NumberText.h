// Numbers in the model's texts, read and written the same way whatever the
// C library's locale says (the window layer sets the user's locale).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace NumberText {

// Reads a decimal number at `pos` after blanks: optional sign, digits with
// an optional '.', and an exponent only when 'e' or 'E' is followed by
// digits (so "2ed" reads 2 and leaves "ed"). On success `pos` moves past the
// number; false, `pos` unchanged, when no digit starts there.
bool scanNumber(std::string_view text, std::size_t& pos, double& value);

// The next blank-delimited word at `pos` after blanks, at most `maxLength`
// characters (as "%255s" reads it); empty at the end of the text.
std::string scanWord(std::string_view text, std::size_t& pos, std::size_t maxLength = 255);

// "%.2f" with trailing zeros and then a trailing '.' removed: 2.5, 3, 0.33.
std::string formatTwoDecimals(double value);

}  // namespace NumberText
