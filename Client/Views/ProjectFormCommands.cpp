/*
 * Keeps one table of commands by action name for the whole program. A project window asks it
 * before its own commands, and a false result says that no such function is registered for the
 * name.
 */
#include "ProjectFormCommands.h"

#include <map>
#include <string>

namespace Views {

namespace {

struct Entry {
  ProjectCommand execute;
  ProjectCommandUpdate update;
};

std::map<std::string, Entry, std::less<>>& registry() {
  static std::map<std::string, Entry, std::less<>> r;
  return r;
}

}  // namespace

// A new registration replaces both functions at once, so giving only an update drops an earlier
// execute. Two empty functions remove the entry.
void registerProjectCommand(std::string_view actionName, ProjectCommand execute, ProjectCommandUpdate update) {
  if (!execute && !update) {
    if (auto it = registry().find(actionName); it != registry().end()) registry().erase(it);
    return;
  }
  registry()[std::string(actionName)] = Entry{std::move(execute), std::move(update)};
}

bool runProjectCommand(std::string_view actionName, ProjectWindowContext& window) {
  auto it = registry().find(actionName);
  if (it == registry().end() || !it->second.execute) return false;
  it->second.execute(window);
  return true;
}

bool updateProjectCommand(std::string_view actionName, ProjectWindowContext& window, Ui::Action& action) {
  auto it = registry().find(actionName);
  if (it == registry().end() || !it->second.update) return false;
  it->second.update(window, action);
  return true;
}

}  // namespace Views
