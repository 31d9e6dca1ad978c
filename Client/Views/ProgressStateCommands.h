// The progress-state commands of the project window: the current task's
// next and previous state, and one state for every marked task row; and
// the contents of the two "&Progress State" submenus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProjectWindowContext.h"
#include "ProjectWindowServices.h"

class TaskStateModel;

namespace Views {

// One submenu item: the state's name, its index as the tag.
struct StateMenuItem {
  std::string caption;
  std::int32_t tag = 0;
  bool operator==(const StateMenuItem&) const = default;
};

// One item per state of the model, in model order (none without a model).
std::vector<StateMenuItem> progressStateMenuItems(const TaskStateModel* model);
// Empties both submenus and fills each with the model's states.
void buildProgressStateMenus(const TaskStateModel* model, std::vector<StateMenuItem>& groupPopup,
                             std::vector<StateMenuItem>& groupMenu);

class ProgressStateCommands {
public:
  ProgressStateCommands(ProjectWindowContext& window, const ProjectWindowServices& services);

  // Into a closed state with outstanding work: message 181 first.
  void nextState();
  void previousState();
  // State `tag` for every marked task row the account may write, each in a
  // transaction of its own; a task with outstanding work asks first.
  void applyToMarked(std::int32_t tag);

private:
  bool confirmClosing(TaskTreeNode* task, std::uint8_t state);
  void step(bool forward);
  void redrawCurrentRow();

  ProjectWindowContext& fWindow;
  const ProjectWindowServices& fServices;
};

}  // namespace Views
