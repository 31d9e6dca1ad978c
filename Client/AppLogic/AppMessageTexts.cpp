// The built-in texts of the messages this library uses, as the client's
// message table has them (typos included: peers and translators match them).
#include <map>

#include "AppMessages.h"
#include "ModelHost.h"

namespace AppLogic {

namespace {

// The arguments must follow the order of the "%s" in each text: 21 and 22 take the task name and
// then the project name, while 57 takes just a user name. Keep one entry per number, since a map
// silently drops a repeated key.
const std::map<int, const char*>& builtInTexts() {
  // Built on the first call, so code running during static initialisation can already ask for a
  // text. The values point at string literals, which live as long as the program.
  static const std::map<int, const char*> texts = {
      {21, "Starting time of the task \"%s\" is earlier then starting time time of th project \"%s\", Ignor and "
           "continue?"},
      {22, "Finishing time of the task \"%s\" is earlier then finishing time time of th project \"%s\", Ignor and "
           "continue?"},
      {23, "\"%s\" must be checked out to complete this operation. Do you want to check out and continue?"},
      {34, "Retrieving information from server..."},
      {35, "Retrieving initial data from server..."},
      {40, "This project is already added to server database and is available for other users"},
      {41, "Cannot operate on a local project. Do you want to add this project to server and then proceed?"},
      {45, "This object is already checked out by other user."},
      {47, "Connecting to server..."},
      {48, "TOLM Client needs to connect to server to complete requested operation. Ok to connect now?"},
      {49, "Sending login and password..."},
      {50, "General server error. Try agian later."},
      {51, "Invalid login or your account has been deactivated.Contact server administrator"},
      {53, "Cannot login to server. Contact server administrator"},
      {54, "Server failed to identify itself. You may be connecting to a wrong server or the server has been "
           "reinstalled. Contact administrator."},
      {55, "Could not connect to TOLM server. Server is down or your network settings are incorrect."},
      {56, "Removing assignment..."},
      {57, "This assignment is already put in %s user's todo list. Do you also want to remove appropriate todo "
           "element from the list?"},
      {59, "You are not authorized to assign tasks to users."},
      {99, "User already logged in from other client"},
      {102, "Task \"%s\" already has assignments, when you delete this task, assignments and todo elements also "
            "will be deleted, are you sure ?"},
      {130, "The task \"%s\" must be marked as \"Started (In progress)\" to complete this operation. Are you sure?"},
      {133, "You do not have enough access rights to perform this operation."},
      {180, "There are subtasks checked out by other users, are you sure?"},
      {189, "Cannot operate on a local project '%s'. Please add this project to server and try again."},
      {194, "An effort has been already booked using to-do list for this task. Do you want to ignore current booked "
            "effort and start booking time using timesheet?"},
      {204, "TOLM:Server database has been restore from a backup copy. All changes done after backup point are "
            "lost."},
  };
  return texts;
}

// Used while no message source is set. A number missing from the table does not fail the lookup;
// formatModelMessage still receives the number and the arguments.
std::string builtInMessage(int number, std::initializer_list<std::string> args) {
  const auto& texts = builtInTexts();
  auto it = texts.find(number);
  return formatModelMessage(number, it == texts.end() ? "" : it->second, args);
}

// Shared by the whole program and null at the start, which selects the built-in table.
MessageSource gSource = nullptr;

}  // namespace

// Takes effect from the next appMessage call; texts already returned are plain strings and stay as
// they were. Null brings the built-in table back.
void setMessageSource(MessageSource source) { gSource = source; }

// AppMessages.cpp defines this same function over Texts::formatMessage, so one program can link
// just one of the two. The source is asked first and its result is returned as it is, with no
// second look in the built-in table. The list behind the arguments lasts just for the call, so a
// source must copy whatever it wants to keep.
std::string appMessage(int number, std::initializer_list<std::string> args) {
  return gSource ? gSource(number, args) : builtInMessage(number, args);
}

}  // namespace AppLogic
