// The texts of the client messages this library shows, by number. The frame
// routes them to the client's message table (language file first); until it
// does, the few built-in texts used here answer.
#pragma once

#include <initializer_list>
#include <string>

namespace AppLogic {

using MessageSource = std::string (*)(int number, std::initializer_list<std::string> args);

// Null goes back to the built-in texts.
void setMessageSource(MessageSource source);
// Message `number` with its "%s" conversions filled from `args`; the
// arguments are never read as formats.
std::string appMessage(int number, std::initializer_list<std::string> args = {});

}  // namespace AppLogic
