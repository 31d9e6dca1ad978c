// A task progress state's flag word as the state description dialog shows
// it: bits 0-2 group, 3-4 to-do category, 5 select by manager, 6 select by
// user, 7-9 change by, 10 requires approve; bits 11-31 are zero. The
// dialog's drop-down lists take the values as item indexes.
#pragma once

#include <cstdint>
#include <string>

class TaskStateDescr;

namespace TaskStateFlags {

struct Fields {
  int group = 0;         // 0 Planning, 1 Inactive, 2 Active, 3 Closed
  int todoCategory = 0;  // 0 Active Invisible, 1 Active Visible, 2 Archive
  bool selectByManager = false;
  bool selectByUser = false;
  int changeBy = 0;      // 0 None, 1 Admin, 2 Manager, 3 User
  bool requiresApprove = false;
  friend bool operator==(const Fields&, const Fields&) = default;
};

constexpr int kGroupCount = 4;
constexpr int kTodoCategoryCount = 3;
constexpr int kChangeByCount = 4;

// The drop-down lists' items; "Archive" keeps its eight trailing blanks.
extern const char* const kGroupItems[kGroupCount];
extern const char* const kTodoCategoryItems[kTodoCategoryCount];
extern const char* const kChangeByItems[kChangeByCount];

// Values beyond a field's width are cut to it; bits 11-31 stay zero.
std::uint32_t encode(const Fields& fields);
Fields decode(std::uint32_t flags);

// The state a new model gets for each group: to-do category Active Visible,
// selectable by manager and by user, changed by User, no approval.
Fields newModelState(int group);

// An edit of an existing state: the name, to-do category, select-by boxes,
// change-by and approval, each through the state's own setter; the group
// is never written. The caller runs it in a client transaction block.
void applyEdit(TaskStateDescr* state, const std::string& name, const Fields& fields);

}  // namespace TaskStateFlags
