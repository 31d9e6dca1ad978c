// Who may use the control port: the one question the control protocol asks
// of the accounts. The account directory answers it once it exists; until
// then only the built-in administrator is known.
#pragma once

#include <memory>
#include <string>

namespace TolmServer {

enum class ControlRole { Refused, User, Administrator };

struct ControlLogin {
  ControlRole role = ControlRole::Refused;
  // The account's login name when an account of that name exists (also
  // when the log-in was refused), else empty.
  std::string loginName;
};

class ControlAccounts {
public:
  virtual ~ControlAccounts() = default;
  // Disabled accounts, accounts without the log-in right, wrong passwords and
  // empty passwords from peers other than loopback are refused.
  virtual ControlLogin check(const std::string& user, const std::string& password, bool peerIsLoopback) = 0;
};

// Knows only the built-in administrator "Admin" with its empty password.
class BuiltInAdminAccounts final : public ControlAccounts {
public:
  ControlLogin check(const std::string& user, const std::string& password, bool peerIsLoopback) override;
};

}  // namespace TolmServer
