#include "ListKindTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "_OdbAllocators.h"
#include "_OdbClassDef.h"
#include "_OdbObject.h"
#include "_OdbTransfer.h"

namespace TolmServer {

namespace {

using E = EntryRule;

// Offsets are those of the stored layout, the members of a class in the
// order its image holds them.
const ListKind kListKinds[] = {
    {"", 0, "", E::values, nullptr},
};

// The object's slots of one kind, as its members enumerate them in `mode`.
template <class Slots>
Slots enumerated(Vexil::Odb::OdbObject* object, const Vexil::Odb::OdbClassDescriptor* descriptor, std::int32_t mode) {
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  Slots slots;
  Vexil::Odb::TransferModeScope scope(mode, &slots);
  object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
  return slots;
}

bool inside(const void* slot, const Vexil::Odb::OdbObject* object, std::uint32_t size) {
  const auto* base = reinterpret_cast<const char*>(object);
  const auto* at = static_cast<const char*>(slot);
  return at >= base && at + 4 <= base + size;
}

}  // namespace

const ListKind* listKind(const char* className, std::uint32_t offset) {
  // Up the ancestors, bounded: a broken parent chain must not loop.
  for (int depth = 0; className && *className && depth < 64; ++depth) {
    for (const ListKind& kind : kListKinds)
      if (kind.offset == offset && std::strcmp(kind.className, className) == 0) return &kind;
    const Vexil::Odb::OdbClassDescriptor* descriptor = Vexil::Odb::findClassDescriptor(className);
    className = descriptor ? descriptor->parentName : nullptr;
  }
  return nullptr;
}

const char* entryRuleName(EntryRule rule) {
  switch (rule) {
    case E::values: return "no references";
    case E::records: return "records the list holds";
    case E::named: return "judged by the class's row";
  }
  return "";
}

std::vector<std::uint32_t> listMembers(Vexil::Odb::OdbObject* object, const Vexil::Odb::OdbClassDescriptor* descriptor) {
  const auto raws = enumerated<Vexil::Odb::OdbRawSlotList>(object, descriptor, Vexil::Odb::tmEnumRawData);
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t i = 0; i < raws.size(); ++i)
    if (inside(raws[i], object, descriptor->size))
      offsets.push_back(std::uint32_t(reinterpret_cast<const char*>(raws[i]) - reinterpret_cast<const char*>(object)));
  return offsets;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> listLinks(Vexil::Odb::OdbObject* object) {
  const Vexil::Odb::OdbClassDescriptor* descriptor = object->getClass();
  const auto raws = enumerated<Vexil::Odb::OdbRawSlotList>(object, descriptor, Vexil::Odb::tmEnumRawData);
  // Each list's entries lie in its block: an entry belongs to the list
  // whose block starts last at or before it.
  std::vector<std::pair<const char*, std::uint32_t>> blocks;  // start, member offset
  for (std::uint32_t i = 0; i < raws.size(); ++i)
    if (inside(raws[i], object, descriptor->size))
      if (const auto* start = static_cast<const char*>(raws[i]->getRaw()))
        blocks.emplace_back(start, std::uint32_t(reinterpret_cast<const char*>(raws[i]) -
                                                 reinterpret_cast<const char*>(object)));
  std::sort(blocks.begin(), blocks.end());
  const auto ids = enumerated<Vexil::Odb::OdbIdSlotList>(object, descriptor, Vexil::Odb::tmEnumIds);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    if (inside(ids[i], object, descriptor->size)) continue;
    const auto* slot = reinterpret_cast<const char*>(ids[i]);
    auto after = std::upper_bound(blocks.begin(), blocks.end(), std::make_pair(slot, ~std::uint32_t(0)));
    if (after == blocks.begin()) continue;
    links.emplace_back(std::prev(after)->second, ids[i]->id);
  }
  return links;
}

}  // namespace TolmServer
