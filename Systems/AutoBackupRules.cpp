/*
 * Builds the list captions of automatic backup items by kind, and converts times and paths between
 * the editor's fields and the form sent to the server.
 */
#include "AutoBackupRules.h"

#include "BackupPaths.h"
#include "MonitorMessages.h"
#include "Ui/DateFormat.h"

namespace Systems {

namespace {
constexpr std::uint32_t kMsPerDay = 86400000;
}

std::string backupTimeText(std::uint32_t ms) {
  // The formatter takes a fraction of a day: 129600000 ms wraps to 43200000, which is 0.5 and
  // shows as 12:00:00.
  return Ui::formatDateTime("h:nn:ss", double(ms % kMsPerDay) / kMsPerDay);
}

std::string autoBackupCaption(const Monitor::AutoBackupItem& item) {
  switch (item.kind) {
    case Monitor::AutoBackupItem::Weekly: {
      const auto& days = Ui::localeFacts().longDayNames;
      // A day beyond the names gives an empty name instead of a read past the end.
      const std::string day = item.dayOfWeek < days.size() ? days[item.dayOfWeek] : std::string();
      return Monitor::formatMessage(Monitor::msgWeeklyBackup, {day, backupTimeText(item.time.ms)});
    }
    case Monitor::AutoBackupItem::Daily:
      return Monitor::formatMessage(Monitor::msgDailyBackup, {backupTimeText(item.time.ms)});
    case Monitor::AutoBackupItem::Periodic:
      return Monitor::formatMessage(Monitor::msgPeriodicBackup, {std::to_string(item.periodMinutes)});
    default: return {};
  }
}

Monitor::WireDateTime sentBackupTime(std::uint32_t msOfDay) { return {kBackupTimeDay, msOfDay + 1}; }

SplitBackupPath splitBackupPath(const std::string& path) {
  // Either kind of slash counts, whichever stands last; without one the folder is empty and the
  // whole path is the name.
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return {{}, path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

std::string joinBackupPath(const std::string& folder, const std::string& name) {
  return folder + serverSeparator(folder) + name;
}

}  // namespace Systems
