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
  virtual void kept(OdbObject* object, std::uint32_t id, const std::uint32_t* references, std::uint32_t count) = 0;
  // Asked of each object the marking from the root left out, before any
  // is freed: true keeps it, and what it refers to, as waiting (a new
  // object whose holder has yet to file it). `marked` tells whether the
  // marking reached an id. The objects marked from a waiting one are told
  // to kept() after waitingFrom() names it.
  virtual bool keepsWaiting(OdbObject* /*object*/, bool (*/*marked*/)(const void* marks, std::uint32_t id),
                            const void* /*marks*/) {
    return false;
  }
  virtual void waitingFrom(std::uint32_t /*id*/) {}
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
// The collection throws at its n-th step instead. 0: never.
void setFailStep(int n) noexcept;
// The steps of the last collection of this process.
int lastStepCount() noexcept;

}  // namespace Vexil::Odb::GcTestHooks
#endif
