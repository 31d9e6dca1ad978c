/*
 * Finds out whether an object is new work whose holder is still checked out. A class's field table
 * gives the offsets of its holder fields, the ids are read at those offsets in the object's own
 * memory, and ids that are not allocated are dropped. Each holder left is looked up in place and
 * tested for a checkout. The search goes two steps up and no further: the holders, then the
 * holders' holders. Calls share only the table of offsets, which has its own lock.
 */
#include "WaitingForHolder.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "LinkFieldTable.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_SyncCheckoutable.h"

namespace TolmServer {

using Vexil::Odb::OdbClassDescriptor;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;

namespace {

// The offsets of a class's holder fields, its ancestors' included, found
// once per class: the collection asks for every object it keeps.
const std::vector<std::uint32_t>& holderOffsets(const OdbClassDescriptor* descriptor) {
  static std::mutex lock;
  static std::unordered_map<const OdbClassDescriptor*, std::vector<std::uint32_t>> known;
  std::lock_guard<std::mutex> guard(lock);
  const auto found = known.find(descriptor);
  if (found != known.end()) return found->second;
  std::vector<std::uint32_t> offsets;
  // A field may start at any byte, so each offset is asked for. The bound keeps the four bytes of
  // an id inside the object: a size of 12 gives offsets 0 to 8.
  for (std::uint32_t offset = 0; offset + 4 <= descriptor->size; ++offset)
    if (const LinkField* field = linkField(descriptor->name, offset))
      if (field->rule == LinkRule::holder || field->rule == LinkRule::moved || field->rule == LinkRule::tree)
        offsets.push_back(offset);
  // Entries are neither changed nor erased, and a rehash leaves them where they are, so the
  // reference holds after the lock is let go.
  return known.emplace(descriptor, std::move(offsets)).first->second;
}

OdbObject* storedObject(OdbStorage& storage, std::uint32_t id) {
  Vexil::Odb::OdbStorageImp& imp = *storage.imp();
  if (!id || imp.checkId(id) != OdbStorage::isAllocatedId) return nullptr;
  auto* object = static_cast<OdbObject*>(imp.objectAddress(id));
  // An address without a class is no object to cast or call; callers do both with what they get.
  return object && imp.classOf(object) ? object : nullptr;
}

bool checkedOut(OdbObject* object) {
  const auto* sync = dynamic_cast<const Vexil::Sync::SyncObject*>(object);
  return sync && Vexil::Sync::SyncCheckoutable::checkoutHolderOf(sync) != 0;
}

}  // namespace

void holderFieldIds(const OdbObject* object, std::vector<std::uint32_t>& holders) {
  holders.clear();
  const OdbClassDescriptor* descriptor = object->getClass();
  if (!descriptor) return;
  const auto* bytes = reinterpret_cast<const char*>(object);
  const std::uint32_t id = object->getId();
  for (std::uint32_t offset : holderOffsets(descriptor)) {
    // A reference field holds the id it names.
    std::uint32_t target = 0;
    // Copied rather than read through a pointer, as the offset need not be aligned for an integer.
    std::memcpy(&target, bytes + offset, sizeof target);
    if (target && target != id) holders.push_back(target);
  }
}

std::vector<std::uint32_t> namedHolders(OdbStorage& storage, OdbObject* object) {
  std::vector<std::uint32_t> holders;
  holderFieldIds(object, holders);
  std::erase_if(holders,
                [&](std::uint32_t target) { return storage.imp()->checkId(target) != OdbStorage::isAllocatedId; });
  return holders;
}

bool waitsForCheckedOutHolder(OdbStorage& storage, OdbObject* object,
                              const std::function<bool(std::uint32_t)>& reached) {
  // `reached` is asked before the lookup, at both levels. Example: a to-do names list 8, which
  // names task 5; if 5 is checked out and both are reached, the list fails the first test, the
  // task passes the second and the to-do waits.
  for (std::uint32_t holderId : namedHolders(storage, object)) {
    OdbObject* holder = reached(holderId) ? storedObject(storage, holderId) : nullptr;
    if (!holder) continue;
    if (checkedOut(holder)) return true;
    // A record of a checked-out holder: the holder's check-in sends it.
    for (std::uint32_t upperId : namedHolders(storage, holder)) {
      OdbObject* upper = reached(upperId) ? storedObject(storage, upperId) : nullptr;
      if (upper && checkedOut(upper)) return true;
    }
  }
  return false;
}

}  // namespace TolmServer
