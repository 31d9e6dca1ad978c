/*
 * Converts a stored two-bit right to a check box state and back; higher bits are masked off, so 7
 * reads as 3, shows unchecked and saves as 0.
 */
#include "TristateRights.h"

namespace TristateRights {

BoxState boxOfSetting(std::uint8_t setting) {
  switch (setting & 3u) {
    case kFromGroups: return BoxState::Grayed;
    case kYes: return BoxState::Checked;
    default: return BoxState::Unchecked;
  }
}

std::uint8_t settingOfBox(BoxState box) {
  switch (box) {
    case BoxState::Checked: return kYes;
    case BoxState::Grayed: return kFromGroups;
    case BoxState::Unchecked: break;
  }
  return kNo;
}

}  // namespace TristateRights
