// The project window's commands by action name. The command groups (task
// editing, documents, order, templates, ...) register their execute and
// update handlers here at start-up; the form's action handlers run what is
// registered, so the form needs no header of theirs. An action with no
// handler does nothing.
#pragma once

#include <functional>
#include <string_view>

namespace Ui {
class Action;
}

namespace Views {

class ProjectWindowContext;

using ProjectCommand = std::function<void(ProjectWindowContext& window)>;
using ProjectCommandUpdate = std::function<void(ProjectWindowContext& window, Ui::Action& action)>;

// Replaces what was registered under that name; an empty function removes it.
void registerProjectCommand(std::string_view actionName, ProjectCommand execute, ProjectCommandUpdate update = {});
// Whether a command runs: false when none is registered.
bool runProjectCommand(std::string_view actionName, ProjectWindowContext& window);
bool updateProjectCommand(std::string_view actionName, ProjectWindowContext& window, Ui::Action& action);

}  // namespace Views
