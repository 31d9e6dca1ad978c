// A thread's own table of the object locks it holds. The server build's lock
// manager fills it; the client build only creates and destroys it with the
// thread context.
#pragma once

#include <cstdint>

#include "_hashtable.h"

namespace Vexil::Odb {

struct GlobalLockStructure;

struct ThreadLockStructure {
  using Key = std::uint32_t;
  static std::uint32_t hash(Key k) { return k; }
  Key key() const { return fKey; }

  std::uint32_t fKey = 0;  // storage slot x 0x10000000 + object id
  GlobalLockStructure* fGlobal = nullptr;
  std::int32_t fCounter = 0;
};

class ThreadLockSet : public Containers::Hashtable<ThreadLockStructure> {
public:
  using Containers::Hashtable<ThreadLockStructure>::Hashtable;
};

}  // namespace Vexil::Odb
