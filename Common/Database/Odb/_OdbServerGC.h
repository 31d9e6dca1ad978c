// The server's garbage collection (OdbStorageImp::GC, _OdbServerGC.cpp):
// its observer, and what only the tests reach.
#pragma once

#include <cstdint>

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

// Told of every object the collection keeps, once, with the ids it refers
// to that name live objects (each as often as the object holds it), while
// the marking runs: a caller may record the reference graph the marking
// walks anyway. One per process, set around one collection; null: none.
class KeptObjectObserver {
public:
  virtual ~KeptObjectObserver() = default;
  virtual void kept(std::uint32_t id, const std::uint32_t* references, std::uint32_t count) = 0;
};
void setKeptObjectObserver(KeptObjectObserver* observer);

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
