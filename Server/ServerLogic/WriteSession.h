// Who sends a put or asks for a lock on a data connection, and what its
// transaction holds.
#pragma once

#include <cstdint>
#include <set>

class Account;

namespace Vexil::Odb {
class OdbStorage;
}

namespace TolmServer {

struct WriteSession {
  Account* account = nullptr;  // null for a web session
  bool administrator = false;
  // Groups this transaction holds write-locked.
  const std::set<std::uint32_t>* lockedGroups = nullptr;
  Vexil::Odb::OdbStorage* storage = nullptr;
};

}  // namespace TolmServer
