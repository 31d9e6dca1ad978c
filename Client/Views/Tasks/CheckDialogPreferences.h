// The profile bits behind the check-in and check-out dialogs: "show without
// Shift" (behaviour bit 5 check-in, bit 6 check-out) and the default of
// their "&Recursive" box (bit 7).
#pragma once

class ProfileOptions;

namespace CheckDialogPreferences {

bool showWithoutShift(const ProfileOptions* options, bool checkIn);
bool recursiveDefault(const ProfileOptions* options);
// "&Only show  this dialog when the Shift key is down !" clicked: the show
// bit becomes the opposite of the tick; a tick also makes the Recursive
// choice of now the default while the dialog stays hidden. One client
// transaction block.
void storeShowOnly(ProfileOptions* options, bool checkIn, bool showOnlyTicked, bool recursiveTicked);

}  // namespace CheckDialogPreferences
