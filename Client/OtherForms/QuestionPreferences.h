// The profile bits behind the two questions of the operation controller:
// "Only tell me about it when the Shift key is down !" of the project-range
// warning (behaviour bit 3), and the recursive state-change question's
// "show even without Shift" (state bit 0) with the initial state of its
// "&Recursive" box (state bit 1). Each store changes its one bit in a
// client transaction block and leaves the others as they are.
#pragma once

class ProfileOptions;

namespace QuestionPreferences {

bool rangeWarningShiftOnly(const ProfileOptions* options);
void storeRangeWarningShiftOnly(ProfileOptions* options, bool shiftOnly);

bool showStateChangeDialog(const ProfileOptions* options);
bool recursiveStateChange(const ProfileOptions* options);
void storeShowStateChangeDialog(ProfileOptions* options, bool show);

}  // namespace QuestionPreferences
