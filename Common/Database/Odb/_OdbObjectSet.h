// Object sets: the graph of an object (its closure over owning references,
// optionally widened to objects of chosen classes it merely refers to) and
// its duplication into fresh objects of the same or another storage, with
// internal references redirected to the copies.
#pragma once

#include <cstdint>
#include <cstring>

#include "_OdbObject.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"

namespace Vexil::Odb {

// Built and owned by the caller of enumObjectsSet / duplicateObjectSet.
struct OdbObject::DuplicateParams {
  static constexpr unsigned kOptionBytes = 11;

  DuplicateParams() = default;
  DuplicateParams(const DuplicateParams&) = delete;
  DuplicateParams& operator=(const DuplicateParams&) = delete;

  // Zeroes the option block the copies' copyAfterAssign read.
  void clearFlags() { std::memset(options, 0, sizeof options); }

  // Objects of these classes are not copied.
  OdbClassIdSet excludedClasses;
  // Objects of these classes join the graph also through plain references.
  OdbClassIdSet followedClasses;
  // A copy's reference to an object outside the graph keeps its id when the
  // target's class is here, else it becomes 0.
  OdbClassIdSet sharedClasses;
  // The copy options; `context` points at them unless the caller says else.
  std::uint8_t options[kOptionBytes] = {};
  // Handed unchanged to every copy's copyAfterAssign.
  void* context = options;
  // Filled by the duplication: source id -> copy id.
  OdbIdPairMap idMap;
};

}  // namespace Vexil::Odb
