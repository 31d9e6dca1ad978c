/*
 * Builds the progress-state submenus from a state model and carries out the state changes. Next
 * and previous go through step(), which works on the current task; applyToMarked() takes a tag
 * like those progressStateMenuItems() puts on the menu items and sets that state on the marked
 * rows. Forward steps and marked-row changes pass through confirmClosing() before their
 * transaction block starts, so its question is never open inside one.
 */
#include "ProgressStateCommands.h"

#include "AppHost.h"
#include "AppMessages.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "DbTaskLists.h"
#include "TreeGrid.h"
#include "WindowUpdate.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

std::vector<StateMenuItem> progressStateMenuItems(const TaskStateModel* model) {
  std::vector<StateMenuItem> items;
  if (!model) return items;
  // The tag is the index in the model, not the position in the list: if the second of three states
  // is null, the items carry tags 0 and 2.
  for (std::uint32_t i = 0; i < model->count(); ++i)
    if (const TaskStateDescr* state = model->at(i)) items.push_back({state->name().c_str(), std::int32_t(i)});
  return items;
}

void buildProgressStateMenus(const TaskStateModel* model, std::vector<StateMenuItem>& groupPopup,
                             std::vector<StateMenuItem>& groupMenu) {
  groupPopup.clear();
  groupMenu.clear();
  groupPopup = progressStateMenuItems(model);
  groupMenu = groupPopup;
}

ProgressStateCommands::ProgressStateCommands(ProjectWindowContext& window, const ProjectWindowServices& services)
    : fWindow(window), fServices(services) {}

bool ProgressStateCommands::confirmClosing(TaskTreeNode* task, std::uint8_t state) {
  const TaskStateModel* model = fWindow.project() ? fWindow.project()->taskStateModel() : nullptr;
  // There is nothing to ask for a state outside the model. With three states, stepping on from
  // state 2 gives 3, which returns true here without a message.
  if (!model || state >= model->count()) return true;
  const TaskStateDescr* descr = model->at(state);
  if (!descr || descr->group() != TaskStateDescr::sgClosed) return true;
  const TaskTodoList* todo = task->todoList();
  if (!todo || todo->etcEffort().getDuration() == Vexil::DateTime::GTimeDuration()) return true;
  const std::string text = AppLogic::appMessage(181, {task->name().c_str()});
  return AppLogic::AppHost::current().message(181, text, AppLogic::BoxKind::Warning,
                                              AppLogic::btYes | AppLogic::btNo) == AppLogic::Answer::Yes;
}

void ProgressStateCommands::nextState() { step(true); }
void ProgressStateCommands::previousState() { step(false); }

void ProgressStateCommands::step(bool forward) {
  TaskTreeNode* task = fWindow.currentTask();
  if (!task) return;
  if (forward && !confirmClosing(task, std::uint8_t(task->progressState() + 1))) return;
  {
    WindowUpdate update(fWindow, WindowUpdate::kGridOnly);
    // The state is read again inside the block, on every attempt.
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      const std::uint8_t s = task->progressState();
      task->setProgressState(std::uint8_t(forward ? s + 1 : s - 1), false);
    });
    update.close();
  }
  redrawCurrentRow();
}

void ProgressStateCommands::applyToMarked(std::int32_t tag) {
  Project* project = fWindow.project();
  // The range check comes before the narrowing cast, where a tag of 256 would turn into state 0.
  if (!project || tag < 0 || tag > 255) return;
  const auto state = std::uint8_t(tag);
  TreeGrid& grid = fWindow.grid();
  Vexil::Odb::OdbStorage* storage = project->storage();
  {
    WindowUpdate update(fWindow, WindowUpdate::kNoFocus);
    // The marks are read before any change rebuilds the rows.
    std::vector<std::uint32_t> marked;
    // Data rows count from 1 while fMarks and getRowId() count from 0, and the scan stops at the
    // shorter of the row count and the mark list.
    for (int r = 1; r <= grid.dataRowCount() && std::size_t(r - 1) < grid.fMarks.size(); ++r)
      if (grid.fMarks[std::size_t(r - 1)] == TreeGrid::kMarked) marked.push_back(grid.getRowId(r - 1));
    for (std::uint32_t id : marked) {
      auto* task = dynamic_cast<TaskTreeNode*>(storage->findObject(id));
      if (!task || fServices.accessOf(task) != 2) continue;
      // A No skips this task and the loop goes on; tasks already changed keep their new state.
      if (!confirmClosing(task, state)) continue;
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { task->setProgressState(state, false); });
    }
    update.close();
  }
}

void ProgressStateCommands::redrawCurrentRow() {
  TreeGrid& grid = fWindow.grid();
  if (grid.row() >= 1) grid.invalidateRow(grid.row());
  refreshChart(fWindow);
}

}  // namespace Views
