/*
 * Reads and changes single bits of the profile's flag bytes. The readers answer false for a null
 * profile and the stores do nothing with one. A store reads the current flags inside its
 * transaction block, so that the other bits are written back as they stand at that moment.
 */
#include "QuestionPreferences.h"

#include "ProfileOptions.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace QuestionPreferences {

namespace {

// With flags 5 and bit 4, on gives 5 and off gives 1; the casts bring the int result back to a
// byte.
std::uint8_t withBit(std::uint8_t flags, std::uint8_t bit, bool on) {
  return on ? std::uint8_t(flags | bit) : std::uint8_t(flags & ~bit);
}

}  // namespace

bool rangeWarningShiftOnly(const ProfileOptions* options) {
  return options && (options->behaviourFlags() & ProfileOptions::kNoOutOfProjectWarning);
}

void storeRangeWarningShiftOnly(ProfileOptions* options, bool shiftOnly) {
  if (!options) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    options->setBehaviourFlags(withBit(options->behaviourFlags(), ProfileOptions::kNoOutOfProjectWarning, shiftOnly));
  });
}

bool showStateChangeDialog(const ProfileOptions* options) {
  return options && (options->stateFlags() & ProfileOptions::kShowStateChangeDialog);
}

bool recursiveStateChange(const ProfileOptions* options) {
  return options && (options->stateFlags() & ProfileOptions::kRecursiveStateChange);
}

void storeShowStateChangeDialog(ProfileOptions* options, bool show) {
  if (!options) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    options->setStateFlags(withBit(options->stateFlags(), ProfileOptions::kShowStateChangeDialog, show));
  });
}

}  // namespace QuestionPreferences
