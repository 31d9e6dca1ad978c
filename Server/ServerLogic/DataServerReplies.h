// What the data protocol's request families share inside the server: reply
// statuses, the end of a connection on purpose and a few storage helpers.
#pragma once

#include <cstdint>

#include "_OdbStorage.h"
#include "_OdbStorageFull.h"
#include "_OdbStorageImp.h"
#include "_SyncServerMngr.h"
#include "_exceptions.h"

namespace TolmServer::DataReplies {

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kNoSuchObject = 3;
constexpr std::uint16_t kNoSuchLogin = 4;
constexpr std::uint16_t kWrongPassword = 5;
constexpr std::uint16_t kAlreadyLoggedIn = 6;
constexpr std::uint16_t kUnknownRequest = 0xFFFE;
constexpr std::uint16_t kFailed = 0xFFFF;
// A put the rights refuse: the rule's text follows, for the user to read.
constexpr std::uint16_t kRefused = 0xFFFD;
// Another session's work stood in the way (a lock that would close a wait
// cycle or waited past its time, an object moved to a group this
// transaction does not hold): the transaction was given up with all its
// locks, the connection stays, and the client runs its transaction again.
constexpr std::uint16_t kBusy = 0xFFFC;
// A put or commit the storage cannot save (a write of its files failed: a
// full disk, a read-only file system): the transaction was given up, the
// reason's text follows for the user to read, and the server stops.
constexpr std::uint16_t kCannotSave = 0xFFFB;

// Counts bounded before anything is allocated for them.
constexpr std::uint32_t kMaxListCount = 1u << 20;
constexpr std::uint32_t kMaxClassName = 256;

// Ends a connection on purpose; the reason was logged already.
class ConnectionEnd : public Vexil::Exceptions::ExceptionBase {
public:
  using ExceptionBase::ExceptionBase;
};

inline Vexil::Sync::SyncServerManager& groups() { return Vexil::Sync::SyncServerManager::instance(); }

// Whether the calling thread's transaction holds a write lock there (it
// lasts until the transaction ends).
inline bool holdsWriteLock(Vexil::Odb::OdbStorage& storage) {
  Vexil::Odb::OdbThreadContext* thread = Vexil::Odb::OdbStorage::threadContext();
  if (!thread || !storage.imp()) return false;
  // The storage's entry section, as its own calls take it.
  Vexil::Synchro::CondCriticalSectionBlock<1> entry(storage.lock());
  return storage.imp()->lockManager().holdsWriteLock(*thread);
}

}  // namespace TolmServer::DataReplies
