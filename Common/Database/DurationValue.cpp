/*
 * Checks at compile time that the fields of DurationValue and LinkLag keep their byte offsets;
 * moving one stops the build.
 */
#include "DurationValue.h"

#include <cstddef>

// The images are format: pin the offsets the wire relies on.
struct DurationValueLayout {
  static_assert(offsetof(DurationValue, fDuration) == 0);
  static_assert(offsetof(DurationValue, fUnit) == 8);
  static_assert(offsetof(DurationValue, fReserved) == 9);
};

// The flag at 12 and the unit at 16 are kept apart by reserved bytes.
struct LinkLagLayout {
  static_assert(offsetof(LinkLag, fReserved0) == 0);
  static_assert(offsetof(LinkLag, fReserved1) == 13);
  static_assert(offsetof(LinkLag, fReserved2) == 17);
  static_assert(offsetof(LinkLag, fLag) == 4);
  static_assert(offsetof(LinkLag, fWorking) == 12);
  static_assert(offsetof(LinkLag, fUnit) == 16);
};
