// One client of the two-client synchronisation test: its own profile
// storage, the process's synchronisation controller and a frame that
// answers every dialog by itself. Each command line answers one line:
// "OK ...", "ERR ...", "OFFLINE ..." (the client chose to work off-line)
// or "ABORT ..." (a dialog was cancelled). "msg=<n>" names the message the
// frame showed last, or the number of the error that ended the command.
//
// The commands are listed by family at the head of each *Commands.cpp
// beside this file (SessionCommands.h says how one is added). Ids are the
// server's, hexadecimal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace SynchroClient {

struct SessionState;

class ClientSession {
public:
  ClientSession(const std::string& folder, const std::string& host, std::uint16_t port);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  std::string run(const std::string& line);
  // The "login" command (also for an empty password).
  std::string login(const std::string& login, const std::string& password);
  // Logs out and closes the profile; safe after a lost server.
  void close();

private:
  std::unique_ptr<SessionState> fState;
};

}  // namespace SynchroClient
