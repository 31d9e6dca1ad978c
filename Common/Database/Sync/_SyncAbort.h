// The end of an operation that nobody reports: the user declined, or the
// client works off-line and the operation needs the server. Every handler
// rolls back and shows nothing.
#pragma once

#include "_exceptions.h"

class UserAbort : public Vexil::Exceptions::UserExceptionT<int> {
public:
  UserAbort() : UserExceptionT<int>("") {}

protected:
  // An end told to the user elsewhere, with its text for logs and tests.
  explicit UserAbort(const char* text) : UserExceptionT<int>(text) {}
};

namespace Vexil::Sync {

// A request that needs the server while the client works off-line.
class WorkingOffline : public UserAbort {};

// The server was found restored from a backup: the user was told, and the
// operation under way ends; what it did on the server went with the restore.
class RestoreEndsOperation : public UserAbort {};

// The local storage refuses commits since a write failed: nothing is sent
// or committed until it is opened again. The user was told once (sync event
// EVC_SYNC_STORAGE_REFUSES_COMMITS); every operation after ends like a
// cancelled one. what() says it in the user's words.
class StorageRefusesCommits : public UserAbort {
public:
  static constexpr const char* kText =
      "Changes can no longer be saved on this computer: writing to its disk failed. Nothing more is sent to the "
      "server until the data is opened again, which recovers everything saved so far.";
  StorageRefusesCommits() : UserAbort(kText) {}
};

}  // namespace Vexil::Sync
