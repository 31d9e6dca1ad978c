// Removing a project from the main window without its widgets: the
// question (local or server project), the project's window closed, then in
// one client transaction the project taken out of its list and deleted. A
// server project's removal reaches the server with the commit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Project;

namespace AppLogic {

class ProjectRemoval {
public:
  // The question for this project: message 109 for a server project, 108
  // for a local one, the name as an argument.
  static std::string question(Project* project);

  // True when the project was removed; false when the user said anything
  // but Yes (nothing changed then).
  bool removeProject(Project* project);
  // Fetches every account the project's access lists name that the profile
  // does not hold (deleting the project updates them). An account the
  // server no longer has is left out; working off-line stops here.
  void loadNamedAccounts(Project* project);

  // Destroys the window showing the project, when there is one.
  std::function<void(Project*)> closeProjectWindow;
  // Loads an object the profile does not hold, by its id here; the
  // synchronisation controller's fetch unless replaced.
  std::function<void(std::uint32_t objectId)> fetchObject;
};

// The accounts the project's access lists (the project's and its tasks')
// name that the profile does not hold.
std::vector<std::uint32_t> unloadedAccountsOf(Project* project);

// Inside a client transaction: takes the project out of its project folder
// (server) or the local project list, with its links, and deletes it; a
// project in neither list is deleted with its links.
void removeAndDeleteProject(Project* project);

}  // namespace AppLogic
