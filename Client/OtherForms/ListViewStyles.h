// The list view styles kept in the profile, one per list number (a list
// view's tag): 0 large icons, 1 small icons, 2 list, 3 details. Every
// window that offers the "View" sub-menu reads and stores them here.
#pragma once

class ProfileDesktop;

namespace ListViewStyles {

constexpr int kDefaultListStyle = 3;
constexpr int kLargeIcons = 0;
constexpr int kSmallIcons = 1;
constexpr int kList = 2;
constexpr int kDetails = 3;

// The stored style; the default for a missing table or entry.
int storedListStyle(const ProfileDesktop* desktop, int tag);
// Stores a style (0 to 3) in a client transaction block; anything else, a
// missing table or a tag beyond it changes nothing.
void storeListStyle(ProfileDesktop* desktop, int tag, int style);

}  // namespace ListViewStyles
