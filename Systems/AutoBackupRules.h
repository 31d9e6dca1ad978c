// The automatic backup items as the monitor shows and edits them: the list's
// captions and the item's fields as the item editor holds them.
#pragma once

#include <cstdint>
#include <string>

#include "ControlClient.h"

namespace Systems {

// The day of the sent times: the window library's zero date.
inline constexpr std::uint32_t kBackupTimeDay = 693593;

// The time of day of the milliseconds in the platform's time form.
std::string backupTimeText(std::uint32_t ms);
// The list's caption: message 11, 12 or 13 by kind; empty for other kinds.
std::string autoBackupCaption(const Monitor::AutoBackupItem& item);
// A picker's time of day as the server takes it: plus 1 ms, on day 693593.
Monitor::WireDateTime sentBackupTime(std::uint32_t msOfDay);

// An overwritten backup's path split into its folder (without the trailing
// separator) and file name.
struct SplitBackupPath {
  std::string folder;
  std::string name;
};
SplitBackupPath splitBackupPath(const std::string& path);
// The folder and the file name joined with the folder's own separator.
std::string joinBackupPath(const std::string& folder, const std::string& name);

}  // namespace Systems
