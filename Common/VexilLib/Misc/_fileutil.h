// File utilities: clearing directory trees by file mask, and two small
// helpers for code written against the window library (a number parser and
// the last system error as a string).
#pragma once

#include <cstdint>
#include <string_view>

#include "_string.h"

namespace FileUtil {

// `pattern` is a directory followed by a file mask, e.g. ".../TEMP/*.*".
// Deletes the matching files of the directory; with `recurse` the same mask
// applies in every subdirectory; with `remove` each directory visited (the
// starting one included) is removed when it ends up empty. Symbolic links are
// never followed: a matching link is deleted itself. Nothing is thrown; a
// file that cannot be deleted is logged and stays.
void deleteDirectoryContents(const Vexil::String::String& pattern, bool recurse, bool remove);

// Windows file-mask matching: '*' and '?', no regard to case, "*.*" matches
// every name, "name.*" also matches "name", a mask ending in "." matches names
// without a dot.
bool matchesMask(std::string_view name, std::string_view mask);

}  // namespace FileUtil

// atol with a 32-bit result: leading white space, optional sign, decimal
// digits; 0 when there is no number; saturates at the 32-bit limits.
int32_t toLong(const char* text);
int32_t toLong(const Vexil::String::String& text);

// The system's text for errno with its trailing line break.
Vexil::String::String lastWinErrorText();
