/*
 * Ties a storage's section to a C++ scope, tracing each entry and exit, and supplies the one
 * process-wide storage-table lock.
 */
#include "_OdbCriticalSection.h"

#ifdef VEXIL_SERVER_BUILD

namespace Vexil::Odb {

namespace {
::Vexil::Debug::DbgGroupRegister csoGroup("ODB_CSO", 0);
}

Debug::DbgGroupRegister& csoTraceGroup() { return csoGroup; }

OdbCriticalSectionBlock::OdbCriticalSectionBlock(Synchro::CondCriticalSectionObject<1>& section, int line)
    : fSection(&section), fLine(line) {
  // Traced before entering, so the line appears even if the thread then blocks, and the counter
  // leaves out this entry; the leave trace still counts it.
  VTRACE_GROUP(csoGroup, 1, "CSO enter: %p, counter=%d", static_cast<void*>(fSection), fSection->lockCount());
  fSection->enter();
}

OdbCriticalSectionBlock::~OdbCriticalSectionBlock() {
  VTRACE_GROUP(csoGroup, 1, "CSO leave: %p (see line %d), counter=%d", static_cast<void*>(fSection), fLine,
               fSection->lockCount());
  fSection->leave();
}

Synchro::CondCriticalSectionObject<1>& odbStorageTableLock() {
  // Made on first use and never destroyed: threads may log out during exit.
  static auto* lock = new Synchro::CondCriticalSectionObject<1>;
  return *lock;
}

}  // namespace Vexil::Odb

#endif
