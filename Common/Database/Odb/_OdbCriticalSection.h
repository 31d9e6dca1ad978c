// The server build's entry locks: the scoped block every storage entry point
// holds on the storage's recursive section (traced in group "ODB_CSO"), and
// the process-wide storage-table lock taken when storages are created or
// destroyed and when threads log in or out.
//
// Lock order: storage table, then a storage's section, then its lock
// manager. Opening and closing a storage take the section first; that is
// safe only because the server opens its storage before any connection
// thread exists and closes it after they ended.
#pragma once

#include "_debug.h"
#include "_synchro.h"

namespace Vexil::Odb {

#ifdef VEXIL_SERVER_BUILD

Debug::DbgGroupRegister& csoTraceGroup();

class OdbCriticalSectionBlock {
public:
  // Traces "CSO enter" and enters the section.
  OdbCriticalSectionBlock(Synchro::CondCriticalSectionObject<1>& section, int line);
  // Traces "CSO leave" and leaves, also when an exception passes.
  ~OdbCriticalSectionBlock();
  OdbCriticalSectionBlock(const OdbCriticalSectionBlock&) = delete;
  OdbCriticalSectionBlock& operator=(const OdbCriticalSectionBlock&) = delete;

private:
  Synchro::CondCriticalSectionObject<1>* fSection;
  int fLine;
};

// The process-wide storage-table lock.
Synchro::CondCriticalSectionObject<1>& odbStorageTableLock();

#define ODB_CSO_BLOCK(section) ::Vexil::Odb::OdbCriticalSectionBlock odbCsoBlock_((section), __LINE__)
#define ODB_STORAGE_TABLE_BLOCK() \
  ::Vexil::Synchro::CondCriticalSectionBlock<1> odbTableBlock_(::Vexil::Odb::odbStorageTableLock())

#else

#define ODB_CSO_BLOCK(section) static_cast<void>(0)
#define ODB_STORAGE_TABLE_BLOCK() static_cast<void>(0)

#endif

}  // namespace Vexil::Odb
