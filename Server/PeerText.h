// Texts that come from peers (names, class names) on their way into the
// log, the history file and the monitor's lists: control bytes and bytes
// that are no UTF-8 become "\xNN", so a text can neither start a line of its
// own nor send a terminal escape.
#pragma once

#include <string>
#include <string_view>

namespace TolmServer {

// The text as shown: control bytes and bytes outside valid UTF-8 escaped.
// What it gives back passes through unchanged.
std::string shownText(std::string_view text);

// One field of a log line: the text in double quotes, its quotes and
// backslashes escaped as well.
std::string logField(std::string_view text);

}  // namespace TolmServer
