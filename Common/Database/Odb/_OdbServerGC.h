// The server's garbage collection (OdbStorageImp::GC, _OdbServerGC.cpp):
// its observer, and what only the tests reach.
#pragma once

#ifdef VEXIL_SERVER_BUILD
namespace Vexil::Odb {

class OdbObject;

// Told of every unreferenced object the collection is about to free
// without running its destructor (which would touch what it owns, all of
// it unreferenced too), while all of them still exist: it may take the
// object out of structures that keep its id without referring to it.
// Throwing fails the collection. One per process; null: none.
using CollectionObserver = void (*)(OdbObject* object);
void setCollectionObserver(CollectionObserver observer);

}  // namespace Vexil::Odb
#endif

#ifdef ODB_TEST_HOOKS
namespace Vexil::Odb::GcTestHooks {

// The collection kills its process (SIGKILL) at its n-th step: the end of
// the marking, each object, raw-data block or blob it frees, and the moment
// before its commit. 0: never.
void setCrashStep(int n) noexcept;
// The steps of the last collection of this process.
int lastStepCount() noexcept;

}  // namespace Vexil::Odb::GcTestHooks
#endif
