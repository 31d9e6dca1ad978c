/*
 * Decides which editor commands are possible for task and document state models and carries out
 * the matching changes. The page functions work out enabled flags from the model and the selected
 * row; the change functions test the same conditions again on the live model, because it may have
 * changed since the page was drawn. States and models are found by pointer identity, not by row.
 * Task states are bound to groups, which canMoveTaskState checks for moving, for removal and for
 * the page flags alike.
 */
#include "StateModelRules.h"

#include <type_traits>

#include "DbStateModel.h"
#include "Messages.h"

namespace StateModelRules {

namespace {

constexpr int kSelectByAdmin = 233;
constexpr int kSelectByManagers = 207;
constexpr int kSelectByUser = 84;

// The object's position in the list now; -1 when it left the list.
template <class List, class T>
int indexOf(const List& list, const T* object) {
  // Null counts as not found; without this test it would match an empty slot in the list.
  if (!object) return -1;
  for (std::uint32_t i = 0; i < list.size(); ++i)
    if (list.at(i) == object) return int(i);
  return -1;
}

// No model counts as not free, so the flags built on this stay off when nothing is shown.
bool isFree(const auto* model) { return model && !model->inUse(); }

template <class Model, class State>
Change moveState(Model& model, const State* state, int step) {
  if (model.inUse()) return Change::InUse;
  const int i = indexOf(model, state);
  if (i < 0) return Change::Gone;
  const int j = i + step;
  // With three states, index 2 and step +1 give 3, which is past the end, so nothing moves.
  if (j < 0 || j >= int(model.size())) return Change::NoMove;
  // Task states move only within their group.
  if constexpr (std::is_same_v<Model, TaskStateModel>)
    if (!canMoveTaskState(groupsOf(model), i, step)) return Change::NoMove;
  model.swap(std::uint32_t(i), std::uint32_t(j));
  return Change::Done;
}

template <class List, class Model>
Change removeModel(List& list, const Model* model) {
  // The lookup comes before inUse(), so a pointer that is no longer in the list is never
  // dereferenced.
  const int i = indexOf(list, model);
  if (i < 0) return Change::Gone;
  if (model->inUse()) return Change::InUse;
  list.removeAt(std::uint32_t(i), false);
  return Change::Done;
}

}  // namespace

std::vector<int> groupsOf(const TaskStateModel& model) {
  std::vector<int> groups;
  groups.reserve(model.size());
  for (std::uint32_t i = 0; i < model.size(); ++i) {
    const TaskStateDescr* s = model.at(i);
    // An empty slot is entered as group -1 rather than skipped, which keeps the positions here
    // equal to the model's indexes.
    groups.push_back(s ? s->group() : -1);
  }
  return groups;
}

bool canMoveTaskState(const std::vector<int>& groups, int selected, int step) {
  if (selected < 0 || selected >= int(groups.size())) return false;
  const int other = selected + step;
  // For groups {0, 0, 1} and selected 1, step -1 is allowed, while step +1 is not because 1
  // differs from 0.
  return other >= 0 && other < int(groups.size()) && groups[std::size_t(other)] == groups[std::size_t(selected)];
}

PageActions taskPageActions(const TaskStateModel* model, int selected) {
  PageActions a;
  const bool free = isFree(model);
  const std::vector<int> groups = model ? groupsOf(*model) : std::vector<int>();
  const bool isSelected = selected >= 0 && selected < int(groups.size());
  const bool up = canMoveTaskState(groups, selected, -1);
  const bool down = canMoveTaskState(groups, selected, +1);
  a.moveUp = free && up;
  a.moveDown = free && down;
  // A same-group neighbour on either side proves the group keeps a state after removal. This
  // relies on the states of a group standing next to each other.
  a.removeState = free && (up || down);
  // Editing needs only a selected row, so it stays available for a model in use; on the document
  // page it does not.
  a.editState = isSelected;
  a.removeModel = free;
  a.addState = free && isSelected;
  return a;
}

PageActions docPageActions(const DocStateModel* model, int selected) {
  PageActions a;
  const bool free = isFree(model);
  const int count = model ? int(model->size()) : 0;
  const bool isSelected = selected >= 0 && selected < count;
  a.moveUp = free && isSelected && selected > 0;
  a.moveDown = free && isSelected && selected < count - 1;
  a.removeState = free && isSelected;
  a.editState = free && isSelected;
  a.removeModel = free;
  a.addState = free;
  return a;
}

// For groups {0, 0, 1, 1}, a new state of group 0 goes to 1 when row 1 is selected, to 2 when row
// 3 is selected, and to 4 in append mode.
std::size_t taskStateInsertPosition(const std::vector<int>& groups, int group, int selected, bool append) {
  if (append) return groups.size();
  if (selected >= 0 && selected < int(groups.size()) && groups[std::size_t(selected)] == group)
    return std::size_t(selected);
  // Testing before the decrement lets the unsigned index reach 0 without wrapping round.
  for (std::size_t i = groups.size(); i-- > 0;)
    if (groups[i] == group) return i + 1;
  return groups.size();
}

std::uint32_t encodeDoc(const DocFields& f) {
  // Select by manager with change by 2 gives 1 | 0 | 8 = 9, which decodeDoc turns back into the
  // same fields. The mask keeps a larger changeBy out of the higher bits.
  return std::uint32_t(f.selectByManager) | std::uint32_t(f.selectByUser) << 1 |
         (std::uint32_t(f.changeBy) & 7u) << 2;
}

DocFields decodeDoc(std::uint32_t flags) {
  DocFields f;
  f.selectByManager = flags & 1u;
  f.selectByUser = (flags >> 1) & 1u;
  f.changeBy = int((flags >> 2) & 7u);
  return f;
}

void applyDocEdit(DocStateDescr* state, const std::string& name, const DocFields& f) {
  if (!state) return;
  state->setSelectByManager(f.selectByManager);
  state->setSelectByUser(f.selectByUser);
  state->setChangeBy(std::uint8_t(f.changeBy & 7));
  state->setName(name.c_str());
}

std::string selectByText(bool byManager, bool byUser) {
  std::string text = Texts::msg(kSelectByAdmin);
  // User selection is tested first because it implies the managers too, whatever byManager says.
  if (byUser) text += "," + Texts::msg(kSelectByManagers) + "," + Texts::msg(kSelectByUser);
  else if (byManager) text += "," + Texts::msg(kSelectByManagers);
  return text;
}

TaskStateModel* createTaskModel(TaskStateModelList& list, const std::string& name) {
  auto* model = new (list.storage()) TaskStateModel(list.groupId(), name.c_str(), false);
  list.append(model, false);
  return model;
}

DocStateModel* createDocModel(DocStateModelList& list, const std::string& name) {
  auto* model = new (list.storage()) DocStateModel(list.groupId(), name.c_str(), false);
  list.append(model, false);
  return model;
}

Change addTaskState(TaskStateModel& model, const std::string& name, std::uint32_t flags,
                    const TaskStateDescr* selected, bool append, TaskStateDescr** added) {
  if (model.inUse()) return Change::InUse;
  // Refused before anything is created, so a full model leaves no stray state behind.
  if (model.size() >= kMaxTaskStates) return Change::Full;
  // The low three bits of the flag word are the new state's group. A null or vanished selection
  // becomes -1, which leaves the group alone to decide the place.
  const std::size_t at =
      taskStateInsertPosition(groupsOf(model), int(flags & 7u), indexOf(model, selected), append);
  auto* state = new (model.storage()) TaskStateDescr(model.groupId(), name.c_str(), flags);
  // A position at the end is appended; insertAt only gets positions before an existing state.
  if (at >= model.size()) model.append(state, false);
  else model.insertAt(std::uint32_t(at), state);
  if (added) *added = state;
  return Change::Done;
}

Change addDocState(DocStateModel& model, const std::string& name, std::uint32_t flags, DocStateDescr** added) {
  if (model.inUse()) return Change::InUse;
  auto* state = new (model.storage()) DocStateDescr(model.groupId(), name.c_str(), flags);
  model.append(state, false);
  if (added) *added = state;
  return Change::Done;
}

Change moveTaskState(TaskStateModel& model, const TaskStateDescr* state, int step) {
  return moveState(model, state, step);
}

Change moveDocState(DocStateModel& model, const DocStateDescr* state, int step) {
  return moveState(model, state, step);
}

Change removeTaskState(TaskStateModel& model, const TaskStateDescr* state) {
  if (model.inUse()) return Change::InUse;
  const int i = indexOf(model, state);
  if (i < 0) return Change::Gone;
  const std::vector<int> groups = groupsOf(model);
  // Checked against the groups as they are now: in {0, 1, 1} index 0 is refused and index 1 may
  // go.
  if (!canMoveTaskState(groups, i, -1) && !canMoveTaskState(groups, i, +1)) return Change::LastOfGroup;
  model.removeAt(std::uint32_t(i), false);
  return Change::Done;
}

Change removeDocState(DocStateModel& model, const DocStateDescr* state) {
  if (model.inUse()) return Change::InUse;
  const int i = indexOf(model, state);
  if (i < 0) return Change::Gone;
  model.removeAt(std::uint32_t(i), false);
  return Change::Done;
}

Change removeTaskModel(TaskStateModelList& list, const TaskStateModel* model) { return removeModel(list, model); }
Change removeDocModel(DocStateModelList& list, const DocStateModel* model) { return removeModel(list, model); }

}  // namespace StateModelRules
