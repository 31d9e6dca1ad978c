/*
 * Implements the per-user options object: its default sub-objects, the limits on values entered by
 * the user, the upgrade of stored versions and copying in both directions. The constructor and
 * postUpgrade create the same two sub-objects, the latter only for versions that lacked them. Both
 * copy methods share one field list, so they cannot drift apart. The assertions at the end fix the
 * layout of the fields.
 */
#include "ProfileOptions.h"

#include <cstddef>
#include <cstring>

#include "PrintingOptions.h"

using Vexil::Odb::OdbObject;

// ---- TodoListOptions ----

void TodoListOptions::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<TodoListOptions*>(source);
  fNotificationColour = s->fNotificationColour;
  fApprovalColour = s->fApprovalColour;
  fTodoViewIndex = s->fTodoViewIndex;
}

void TodoListOptions::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  static_cast<TodoListOptions*>(destination)->fNotificationColour = fNotificationColour;
  static_cast<TodoListOptions*>(destination)->fApprovalColour = fApprovalColour;
  static_cast<TodoListOptions*>(destination)->fTodoViewIndex = fTodoViewIndex;
}

// ---- ProfileOptions ----

ProfileOptions::ProfileOptions() {
  // Comes with its five page sets, which the PrintingOptions constructor creates itself.
  fPrinting = new (storage()) PrintingOptions();
  fTodoListOptions = new (storage()) TodoListOptions();
}

PrintingOptions* ProfileOptions::printing() const { return fPrinting.get(); }

// Zero and negative input select the default, not the smallest value; 30 gives 30000.
std::uint32_t ProfileOptions::goOfflineMsFromSeconds(std::int64_t seconds) {
  if (seconds <= 0) return kDefaultGoOfflineMs;
  // Compared in seconds, before the multiplication, so a huge input cannot overflow and the
  // product stays within the maximum.
  if (seconds > kMaxGoOfflineMs / 1000) return kMaxGoOfflineMs;
  return static_cast<std::uint32_t>(seconds * 1000);
}

// Rounds down but never shows 0: 999 gives 1, 1500 gives 1 and 2999 gives 2.
std::uint32_t ProfileOptions::goOfflineSecondsShown(std::uint32_t ms) { return ms < 1000 ? 1 : ms / 1000; }

// Clamps to 1 to 500 while still in 64 bits, so the narrowing cast cannot change the value: 0
// gives 1 and 501 gives 500.
std::int32_t ProfileOptions::refreshMinutesFromInput(std::int64_t minutes) {
  if (minutes < 1) return 1;
  if (minutes > 500) return 500;
  return static_cast<std::int32_t>(minutes);
}

// Versions 0 to 4 get both sub-objects and the view flag, version 5 the to-do options and the
// flag, versions 6 and 7 the flag alone. From 8 on nothing changes.
void ProfileOptions::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* o = static_cast<ProfileOptions*>(object);
  switch (storedVersion) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      o->fPrinting = new (o->storage()) PrintingOptions();
      [[fallthrough]];
    case 5:
      o->fTodoListOptions = new (o->storage()) TodoListOptions();
      // Or-ed in, so the user's other view flags survive the upgrade.
      o->fViewFlags |= kShowProjectCloseDialog;
      break;
    case 6:
    case 7:
      o->fViewFlags |= kShowProjectCloseDialog;
      break;
    default:
      break;
  }
}

// The single list of copied fields; a new one belongs here. Reserved bytes are copied too, so a
// copy keeps whatever was stored in them. The last line brings its own semicolon, which is why the
// uses have none.
#define CLIENTDB_PROFILE_FIELDS(d, s)                                   \
  d->fPrinting = s->fPrinting;                                          \
  d->fTodoListOptions = s->fTodoListOptions;                            \
  d->fGoOfflineMs = s->fGoOfflineMs;                                    \
  d->fConnectFlags = s->fConnectFlags;                                  \
  d->fRefreshMinutes = s->fRefreshMinutes;                              \
  d->fBehaviourFlags = s->fBehaviourFlags;                              \
  d->fDesktopFlags = s->fDesktopFlags;                                  \
  std::memcpy(d->fReserved1, s->fReserved1, sizeof d->fReserved1);      \
  d->fReserved2 = s->fReserved2;                                        \
  d->fStateFlags = s->fStateFlags;                                      \
  std::memcpy(d->fReserved3, s->fReserved3, sizeof d->fReserved3);      \
  d->fViewFlags = s->fViewFlags;

void ProfileOptions::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<ProfileOptions*>(source);
  auto* d = this;
  CLIENTDB_PROFILE_FIELDS(d, s)
}

void ProfileOptions::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  // The roles are swapped compared with copyFrom: here this object is the source.
  auto* s = this;
  auto* d = static_cast<ProfileOptions*>(destination);
  CLIENTDB_PROFILE_FIELDS(d, s)
}

#undef CLIENTDB_PROFILE_FIELDS

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The fields are packed without padding: fRefreshMinutes starts at the odd offset 17 and its four
// bytes end at 21. The reserved blocks fill 23 to 39 and 45 to 57, so shrinking one would shift
// everything after it.
struct ProfileOptionsLayout {
  static_assert(offsetof(ProfileOptions, fGoOfflineMs) == 12 && offsetof(ProfileOptions, fConnectFlags) == 16 &&
                offsetof(ProfileOptions, fRefreshMinutes) == 17 && offsetof(ProfileOptions, fBehaviourFlags) == 21 &&
                offsetof(ProfileOptions, fDesktopFlags) == 22 && offsetof(ProfileOptions, fReserved1) == 23);
  static_assert(offsetof(ProfileOptions, fReserved2) == 39 && offsetof(ProfileOptions, fStateFlags) == 40 &&
                offsetof(ProfileOptions, fPrinting) == 41 && offsetof(ProfileOptions, fReserved3) == 45 &&
                offsetof(ProfileOptions, fTodoListOptions) == 57 && offsetof(ProfileOptions, fViewFlags) == 61);
  static_assert(offsetof(TodoListOptions, fNotificationColour) == 12 &&
                offsetof(TodoListOptions, fApprovalColour) == 16 && offsetof(TodoListOptions, fTodoViewIndex) == 20);
};
#pragma GCC diagnostic pop
