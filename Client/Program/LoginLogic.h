// The decisions of the log-in dialog and of the first connection, without a
// window: boxes go through AppLogic::AppHost, the server through SynchroLogic.
#pragma once

#include <cstdint>
#include <string>

class MdiApp;

namespace ClientProgram {

enum class LoginOutcome {
  Ok,             // profile open, account logged in
  WrongPassword,  // message 14 shown; the profile is closed, the dialog stays
  NotAllowed,     // message 247 shown; the user's profile was deleted, the dialog stays
  Declined,       // message 26 answered with anything but Yes
  NoLocalData,    // Work Offline chosen with no data of the login here; told, the dialog stays
};

// The log-in of the dialog's OK button. Errors of the connection or the
// server pass on as exceptions (the dialog stays open).
LoginOutcome logIn(MdiApp& app, const std::string& user, const std::string& password);

// The first connection with the stored defaults: the private server on this
// computer, user Admin, an empty password. Marks the first connection done
// and stores the data port. Throws what the connection throws.
void firstConnect(MdiApp& app, std::uint16_t privateDataPort);

// After the private server started: the stored TCP port follows its data
// port while the stored host is this computer.
void storePrivateDataPort(MdiApp& app, std::uint16_t privateDataPort);

}  // namespace ClientProgram
