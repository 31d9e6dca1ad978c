// The state models editor without widgets: which commands each page offers,
// where a new task state goes, the document state's flag word and "Select
// By" text, and the model changes behind the commands. The changes run
// inside the caller's client transaction block. Removed models and states
// are only unlinked from their lists, never deleted: projects may still
// point at them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DocStateDescr;
class DocStateModel;
class DocStateModelList;
class TaskStateDescr;
class TaskStateModel;
class TaskStateModelList;

namespace StateModelRules {

// The task model looks its states up by an 8-bit index: 256 states break it.
constexpr std::uint32_t kMaxTaskStates = 255;

// ---- enabling ----

struct PageActions {
  bool moveUp = false;
  bool moveDown = false;
  bool removeState = false;
  bool editState = false;
  bool removeModel = false;
  bool addState = false;
  friend bool operator==(const PageActions&, const PageActions&) = default;
};

// The groups of a task model's states, in list order.
std::vector<int> groupsOf(const TaskStateModel& model);

// A selected row moves up (step -1) or down (+1) only onto a neighbour of
// its own group; the same test says whether its group keeps another state.
bool canMoveTaskState(const std::vector<int>& groups, int selected, int step);

// What the task page offers for the shown model (none: nothing is free).
// `selected` is the selected row, -1 for none.
PageActions taskPageActions(const TaskStateModel* model, int selected);
PageActions docPageActions(const DocStateModel* model, int selected);

// ---- task states ----

// Where a new state of `group` goes: at the end in append mode; just before
// the selected state when that state has the same group; else after the
// last state of the group, or at the end when the model has none.
std::size_t taskStateInsertPosition(const std::vector<int>& groups, int group, int selected, bool append);

// ---- document states ----

// Document state flag word: bit 0 select by manager, bit 1 select by user,
// bits 2-4 change by; a new state has every other bit zero, an edit keeps them.
struct DocFields {
  bool selectByManager = false;
  bool selectByUser = false;
  int changeBy = 0;  // 0 None, 1 Admin, 2 Manager, 3 User
  friend bool operator==(const DocFields&, const DocFields&) = default;
};
std::uint32_t encodeDoc(const DocFields& fields);
DocFields decodeDoc(std::uint32_t flags);
// Select by manager, select by user, change by, name: each through its setter.
void applyDocEdit(DocStateDescr* state, const std::string& name, const DocFields& fields);

// The "Select By" column: Admin, then Managers and User when users may
// select the state, Managers alone when only managers may.
std::string selectByText(bool byManager, bool byUser);

// ---- model changes (inside the caller's block) ----

enum class Change {
  Done,
  Gone,         // the model or state is no longer in its list
  InUse,        // a project has taken the model since it was shown
  LastOfGroup,  // the state is the only one of its group
  Full,         // the task model has kMaxTaskStates states
  NoMove        // no neighbour of the same group in that direction
};

// A new model in the list's group, appended, with its name; not built-in.
TaskStateModel* createTaskModel(TaskStateModelList& list, const std::string& name);
DocStateModel* createDocModel(DocStateModelList& list, const std::string& name);

// A new state in the model's group at the place taskStateInsertPosition
// gives for the selected state (found by identity; none: by group alone).
Change addTaskState(TaskStateModel& model, const std::string& name, std::uint32_t flags,
                    const TaskStateDescr* selected, bool append, TaskStateDescr** added = nullptr);
Change addDocState(DocStateModel& model, const std::string& name, std::uint32_t flags,
                   DocStateDescr** added = nullptr);

// Swaps the state with its neighbour (step -1 or +1), looked up by identity.
Change moveTaskState(TaskStateModel& model, const TaskStateDescr* state, int step);
Change moveDocState(DocStateModel& model, const DocStateDescr* state, int step);

// Unlinks the state or model, looked up by identity when the removal runs
// and checked again against the in-use flag and the group rule.
Change removeTaskState(TaskStateModel& model, const TaskStateDescr* state);
Change removeDocState(DocStateModel& model, const DocStateDescr* state);
Change removeTaskModel(TaskStateModelList& list, const TaskStateModel* model);
Change removeDocModel(DocStateModelList& list, const DocStateModel* model);

}  // namespace StateModelRules
