#include "ControlAccounts.h"

namespace TolmServer {

namespace {
constexpr const char* kBuiltInAdministrator = "Admin";
}

ControlLogin BuiltInAdminAccounts::check(const std::string& user, const std::string& password, bool peerIsLoopback) {
  ControlLogin login;
  if (user != kBuiltInAdministrator) return login;
  login.loginName = user;
  // Its password is empty, and an empty password counts only on this machine.
  if (password.empty() && peerIsLoopback) login.role = ControlRole::Administrator;
  return login;
}

}  // namespace TolmServer
