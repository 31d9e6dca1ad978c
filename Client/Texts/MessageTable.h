// The built-in message texts in English, numbered 0 to 261; entry 261 only
// marks the end. A language file replaces them by position (Messages.h).
#pragma once

namespace Texts {

inline constexpr int kMessageCount = 262;

// Built-in message n; "" for a number outside the table.
const char* builtInMessage(int n);

}  // namespace Texts
