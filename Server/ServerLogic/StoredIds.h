// Ids and live objects of the master storage, as the write rules read them.
#pragma once

#include <cstdint>

#include "_OdbObject.h"
#include "_OdbStorage.h"

namespace TolmServer {

// 0 for none.
inline std::uint32_t storedIdOf(const void* object) {
  return object ? static_cast<const Vexil::Odb::OdbObject*>(object)->getId() : 0;
}

// The live object of that id and class; null for none, a freed id or
// another class.
template <class T>
T* liveObject(Vexil::Odb::OdbStorage& storage, std::uint32_t id) {
  return id && storage.checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId ? dynamic_cast<T*>(storage.findObject(id))
                                                                            : nullptr;
}

}  // namespace TolmServer
