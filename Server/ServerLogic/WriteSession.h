// Who sends a put or asks for a lock on a data connection, and what its
// transaction holds.
#pragma once

#include <cstdint>
#include <set>

class Account;

namespace TolmServer {
class ReachableObjects;
}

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
  // Who refers to a stored object (null outside the server, or not yet).
  const ReachableObjects* reachable = nullptr;
};

}  // namespace TolmServer
