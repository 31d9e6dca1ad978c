// One field of a delimited export: line feeds become blanks, double quotes
// are doubled and the whole text is put between double quotes; carriage
// returns and delimiters stay as they are.
#pragma once

#include <string>
#include <string_view>

std::string csvQuote(std::string_view text);
