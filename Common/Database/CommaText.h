// The comma text of pop-up list items: items joined by commas; an item with
// a space, a control character, a double quote or a comma is quoted with
// inner quotes doubled. Reading also splits at unquoted spaces.
#pragma once

#include <string>
#include <vector>

std::string joinCommaText(const std::vector<std::string>& items);
std::vector<std::string> splitCommaText(const std::string& text);
