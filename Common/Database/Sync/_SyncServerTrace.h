// The trace group the server's synchronisation units share: its errors and
// warnings at level 1, per-object details at level 2. Server build only.
#pragma once

#include <cstdint>

#include "_debug.h"

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}  // namespace Vexil::Odb

namespace Vexil::Sync {

class SyncObject;

Debug::DbgGroupRegister& syncServerTraceGroup();

// The object as a synchronised object, null for any other class.
SyncObject* asSyncObject(Odb::OdbObject* object);

// A read that gives back its read lock unless the thread held a lock on the
// object before it.
class ReadLockNote {
public:
  ReadLockNote(Odb::OdbStorage* storage, std::uint32_t id);
  bool heldBefore() const { return fState == 1 || fState == 3; }
  // Releases the read lock this read took.
  void release();

private:
  Odb::OdbStorage* fStorage;
  std::uint32_t fId;
  int fState;
};

}  // namespace Vexil::Sync

#define SSM_TRACE(level, ...) VTRACE_GROUP(::Vexil::Sync::syncServerTraceGroup(), level, __VA_ARGS__)

// Lines every start writes whatever the levels: the full check's outcome.
#define SSM_LOG(...)                                                                  \
  do {                                                                                \
    ::Vexil::Debug::DebugTracer& ssmTracer_ = ::Vexil::Debug::currentTracer();       \
    ssmTracer_.location(__FILE__, __LINE__);                                          \
    ssmTracer_.message(__VA_ARGS__);                                                  \
    ssmTracer_.endLine();                                                             \
  } while (0)
