/*
 * Reads and rewrites single bits of the profile's behaviour flags; without a profile the questions
 * answer false and storing does nothing.
 */
#include "CheckDialogPreferences.h"

#include "ProfileOptions.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace CheckDialogPreferences {

namespace {

std::uint8_t showBit(bool checkIn) {
  return checkIn ? ProfileOptions::kShowCheckinDialog : ProfileOptions::kShowCheckoutDialog;
}

std::uint8_t withBit(std::uint8_t flags, std::uint8_t bit, bool on) {
  return on ? std::uint8_t(flags | bit) : std::uint8_t(flags & ~bit);
}

}  // namespace

bool showWithoutShift(const ProfileOptions* options, bool checkIn) {
  return options && (options->behaviourFlags() & showBit(checkIn));
}

bool recursiveDefault(const ProfileOptions* options) {
  return options && (options->behaviourFlags() & ProfileOptions::kRecursiveCheckinCheckout);
}

void storeShowOnly(ProfileOptions* options, bool checkIn, bool showOnlyTicked, bool recursiveTicked) {
  if (!options) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Ticked together with Recursive, this clears the show bit and sets the recursive bit in a
    // single write. Unticked, it sets the show bit and leaves the recursive default as it was.
    std::uint8_t flags = withBit(options->behaviourFlags(), showBit(checkIn), !showOnlyTicked);
    if (showOnlyTicked) flags = withBit(flags, ProfileOptions::kRecursiveCheckinCheckout, recursiveTicked);
    options->setBehaviourFlags(flags);
  });
}

}  // namespace CheckDialogPreferences
