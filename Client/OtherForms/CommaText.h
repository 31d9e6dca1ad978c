// The comma text of a list of items, as the choices of a "Pop-up List"
// custom detail are kept: the items in order, separated by commas. An item
// that holds a blank (or any control character), a comma or a double quote,
// and an empty item, is written in double quotes with each inner double
// quote doubled. On reading, leading blanks are skipped and an unquoted
// blank also ends an item.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CommaText {

std::string join(const std::vector<std::string>& items);
std::vector<std::string> split(std::string_view text);

}  // namespace CommaText
