// Who may use the control port: the one question the control protocol asks
// of the accounts, answered by the master database's account directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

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
  // empty passwords unless allowed (LoopbackOwner decides) are refused.
  virtual ControlLogin check(const std::string& user, const std::string& password,
                             bool emptyPasswordAllowed) = 0;
};

class MasterDatabase;

// The directory's shared log-in check; system administrators may administer
// the server. The calling thread joins the storage for the check.
class DirectoryControlAccounts final : public ControlAccounts {
public:
  explicit DirectoryControlAccounts(MasterDatabase& database) : fDatabase(database) {}
  ControlLogin check(const std::string& user, const std::string& password, bool emptyPasswordAllowed) override;
  // The logins of the system administrators that may log in and still have
  // an empty password (a new database's Admin).
  std::vector<std::string> administratorsWithEmptyPassword();

private:
  MasterDatabase& fDatabase;
};

}  // namespace TolmServer
