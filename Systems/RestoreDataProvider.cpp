/*
 * Turns the backup files of one folder into rows for the grid. loadFolder stores a root row with
 * id 0, then the files with ids counted from 1, and has the grid rebuild; children, texts and
 * images are then looked up in these rows by id. A folder without files reports one child whose id
 * matches no row, which shows as a blank line.
 */
#include "RestoreDataProvider.h"

#include <QDateTime>
#include <QLocale>

#include "BackupListing.h"
#include "TreeGrid.h"
#include "_datetime.h"

namespace Systems {

namespace {
// Day numbers from 1 January of year 1; the platform's zero date is
// 30 December 1899.
constexpr std::uint32_t kZeroDateDay = 693593;
constexpr std::uint32_t kMillisecondsPerDay = 86400000;
constexpr std::uint32_t kLastDay = 3652058;  // 31 December 9999
}  // namespace

std::string backupDateText(std::uint32_t day, std::uint32_t ms) {
  const QLocale locale;
  // The remainder keeps the time within one day: 86400000 becomes midnight.
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms % kMillisecondsPerDay));
  // The zero date itself also counts as no date: 693593 gives the time alone, 693594 is the first
  // day shown.
  if (day <= kZeroDateDay || day > kLastDay) return locale.toString(time, QLocale::ShortFormat).toStdString();
  int year = 0, month = 0, date = 0;
  Vexil::DateTime::GDateTime::fromParts(std::int32_t(day), 0).decodeDate(year, month, date);
  return locale.toString(QDateTime(QDate(year, month, date), time), QLocale::ShortFormat).toStdString();
}

void RestoreDataProvider::loadFolder(const std::string& folder) {
  fRows.clear();
  fRows.push_back({0, "Root", {}, {}, {}, {}, 0, 0});
  std::int32_t counter = 0;
  for (const BackupListEntry& e : listBackupFolder(folder, extension)) {
    Fileobj row;
    row.id = ++counter;
    row.name = e.name;
    // A file without a valid header keeps its name but has empty columns and valid = 0, by which
    // the restore window refuses it.
    if (e.valid) {
      row.version = std::to_string(e.version);
      row.date = backupDateText(e.day, e.ms);
      row.user = e.user;
      row.comment = e.comment;
      row.valid = 1;
    }
    fRows.push_back(std::move(row));
  }
  fRows[0].childCount = counter;
  fEmpty = counter == 0;
  // The root is counted as well: three files give 4, and an empty folder gives 2 for the root and
  // the blank line.
  fCount = fEmpty ? 2 : counter + 1;
  if (fGrid) {
    fGrid->beginUpdate(false);
    fGrid->endUpdate(TreeGrid::kSelectFirstRow);
  }
}

const RestoreDataProvider::Fileobj* RestoreDataProvider::find(std::uint32_t id) const {
  for (const Fileobj& row : fRows)
    if (std::uint32_t(row.id) == id) return &row;
  return nullptr;
}

int RestoreDataProvider::getChildCount(std::uint32_t id) {
  if (fEmpty) return id == 0 ? 1 : 0;
  const Fileobj* row = find(id);
  return row ? row->childCount : 0;
}

std::uint32_t RestoreDataProvider::getChild(std::uint32_t, int index) {
  if (fEmpty || index < 0 || std::size_t(index) + 1 >= fRows.size()) return 0xFFFFFFFFu;
  // Position 0 of fRows is the root, so child 0 is found at 1.
  return std::uint32_t(fRows[std::size_t(index) + 1].id);
}

int RestoreDataProvider::getImageIndex(std::uint32_t id, bool) {
  if (fEmpty) return -1;
  const Fileobj* row = find(id);
  // valid doubles as the image index, so its values must match the order in which TRestorForm adds
  // its images.
  return row ? row->valid : 0;
}

std::string RestoreDataProvider::cellText(std::uint32_t id, int column) const {
  const Fileobj* row = find(id);
  if (!row) return {};
  switch (column) {
    case 0: return row->name;
    case 1: return row->version;
    case 2: return row->date;
    case 3: return row->user;
    case 4: return row->comment;
    default: return {};
  }
}

void RestoreDataProvider::getFieldData(std::uint32_t id, int columnId, bool, FieldData& data, std::uintptr_t) {
  if (fEmpty) {
    data.fText = "";
    data.fImageIndex = -1;
    return;
  }
  const Fileobj* row = find(id);
  data.fText = cellText(id, columnId).c_str();
  data.fImageIndex = columnId == 0 && row ? row->valid : -1;
  if (row && row->valid) {
    data.fHasColor = true;
    data.fColor = kValidRowColor;
  }
}

}  // namespace Systems
