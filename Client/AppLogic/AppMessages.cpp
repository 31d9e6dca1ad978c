/*
 * Answers appMessage by handing the number and arguments to Texts::formatMessage.
 */
#include "AppMessages.h"

#include "Messages.h"

namespace AppLogic {

std::string appMessage(int number, std::initializer_list<std::string> args) {
  return Texts::formatMessage(number, args);
}

}  // namespace AppLogic
