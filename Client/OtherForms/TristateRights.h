// An account's right as a three-state check box shows it. Each right is
// stored as a 2-bit setting: 0 no, 1 taken from the groups, 2 yes; 3 is
// read as no.
#pragma once

#include <cstdint>

namespace TristateRights {

enum class BoxState { Unchecked, Checked, Grayed };

constexpr std::uint8_t kNo = 0;
constexpr std::uint8_t kFromGroups = 1;
constexpr std::uint8_t kYes = 2;

BoxState boxOfSetting(std::uint8_t setting);
std::uint8_t settingOfBox(BoxState box);

}  // namespace TristateRights
