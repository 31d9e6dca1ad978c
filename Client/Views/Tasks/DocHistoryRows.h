// What the document history dialogs show, without widgets: the rows newest
// first (row r is revision count-1-r, version index+1), the stepping of the
// details dialog and the date text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_datetime.h"

class TaskDocument;

namespace DocHistory {

struct Row {
  std::string version;  // "Version"
  std::string user;     // "User"
  std::string date;     // "Date"
  std::uint32_t revisionId = 0;
};

std::vector<Row> historyRows(const TaskDocument& document);
// The revision a row shows; -1 for no row.
int revisionIndexOfRow(int revisionCount, int row);

// The time alone before day 1, the date alone at midnight, else both, in
// the user's short formats.
std::string dateText(const Vexil::DateTime::GDateTime& date);

// Next (newer) and Previous (older) of the details dialog: the new index,
// or the same one at either end.
inline int nextIndex(int index, int count) { return index + 1 < count ? index + 1 : index; }
inline int previousIndex(int index) { return index - 1 >= 0 ? index - 1 : index; }

}  // namespace DocHistory
