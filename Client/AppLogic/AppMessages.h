// The texts of the client messages this library shows, by number: the
// client's message table (the language file's text, else the built-in one).
#pragma once

#include <initializer_list>
#include <string>

namespace AppLogic {

// Message `number` with its "%s" conversions filled from `args`; the
// arguments are never read as formats.
std::string appMessage(int number, std::initializer_list<std::string> args = {});

}  // namespace AppLogic
