// Errors of the data model that reach the user, and the record of options an
// object-set copy hands to every copy.
#pragma once

#include <cstdint>
#include <string>

#include "_SyncAbort.h"
#include "_exceptions.h"

#pragma pack(push, 1)
// The option bytes of an object-set copy (the copy parameters' `options`):
// instantiate (a template becomes working objects of the current user),
// include assignments, as specific individuals, the target project and the
// target group. The caller zeroes them before filling them.
struct DuplicateOptions {
  std::uint8_t instantiate;
  std::uint8_t includeAssignments;
  std::uint8_t asIndividuals;
  std::uint32_t targetProjectId;
  std::uint32_t targetGroupId;

  // The options behind a copy's context (null for none).
  static const DuplicateOptions* of(const void* context) { return static_cast<const DuplicateOptions*>(context); }
};
#pragma pack(pop)

static_assert(sizeof(DuplicateOptions) == 11);
