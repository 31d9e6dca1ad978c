/*
 * Converts a progress state between its packed flag word and the dialog's fields, supplies the
 * fields of a new model's state, and writes edits back through the state's setters. encode and
 * decode must keep the same shifts and widths.
 */
#include "TaskStateFlags.h"

#include "DbStateModel.h"

namespace TaskStateFlags {

const char* const kGroupItems[kGroupCount] = {"Planning", "Inactive", "Active", "Closed"};
const char* const kTodoCategoryItems[kTodoCategoryCount] = {"Active Invisible", "Active Visible", "Archive        "};
const char* const kChangeByItems[kChangeByCount] = {"None", "Admin", "Manager", "User"};

std::uint32_t encode(const Fields& f) {
  // Masking before shifting keeps a too large value out of its neighbours' bits. newModelState(2)
  // packs to 2 + 8 + 32 + 64 + 384 = 490.
  return (std::uint32_t(f.group) & 7u) | (std::uint32_t(f.todoCategory) & 3u) << 3 |
         std::uint32_t(f.selectByManager) << 5 | std::uint32_t(f.selectByUser) << 6 |
         (std::uint32_t(f.changeBy) & 7u) << 7 | std::uint32_t(f.requiresApprove) << 10;
}

Fields decode(std::uint32_t flags) {
  Fields f;
  f.group = int(flags & 7u);
  f.todoCategory = int((flags >> 3) & 3u);
  f.selectByManager = (flags >> 5) & 1u;
  f.selectByUser = (flags >> 6) & 1u;
  f.changeBy = int((flags >> 7) & 7u);
  f.requiresApprove = (flags >> 10) & 1u;
  return f;
}

Fields newModelState(int group) {
  Fields f;
  f.group = group;
  f.todoCategory = 1;
  f.selectByManager = true;
  f.selectByUser = true;
  f.changeBy = 3;
  f.requiresApprove = false;
  return f;
}

void applyEdit(TaskStateDescr* state, const std::string& name, const Fields& f) {
  if (!state) return;
  // The masks match the widths encode uses for these two fields.
  state->setTodoCategory(std::uint8_t(f.todoCategory & 3));
  state->setSelectByManager(f.selectByManager);
  state->setSelectByUser(f.selectByUser);
  state->setChangeBy(std::uint8_t(f.changeBy & 7));
  state->setRequiresApprove(f.requiresApprove);
  state->setName(name.c_str());
}

}  // namespace TaskStateFlags
