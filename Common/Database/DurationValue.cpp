#include "DurationValue.h"

#include <cstddef>

// The images are format: pin the offsets the wire relies on.
struct DurationValueLayout {
  static_assert(offsetof(DurationValue, fDuration) == 0);
  static_assert(offsetof(DurationValue, fUnit) == 8);
};

struct LinkLagLayout {
  static_assert(offsetof(LinkLag, fLag) == 4);
  static_assert(offsetof(LinkLag, fWorking) == 12);
  static_assert(offsetof(LinkLag, fUnit) == 16);
};
