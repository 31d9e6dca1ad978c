// The rows of the project selection dialog's two lists. A row carries the
// project's index in its list (the local project list, or the folder of the
// selected tree node), never its position: the server list is sorted by
// caption and still finds its projects again.
#pragma once

#include <string>
#include <vector>

class LocalProjectList;
class Project;
class ProjectOptions;
class SyncObjectFolder;

namespace Vexil::Odb {
class OdbStorage;
}

namespace SelectProject {

struct ProjectRow {
  std::string caption;  // the project's name
  int data = 0;         // the project's index in its list
  Project* project = nullptr;
  // The local list's sub-items.
  std::string managers;
  std::string company;
  std::string details;
};

// The user ids of the accounts in the project's access-right list, in list
// order, whatever right each holds, joined by ", "; ids that name no account
// of the storage are left out. Empty without a list.
std::string managersText(const ProjectOptions* options, Vexil::Odb::OdbStorage* storage);

// The local list in list order, with the sub-items.
std::vector<ProjectRow> localProjectRows(const LocalProjectList* list, Vexil::Odb::OdbStorage* storage);
// A folder's projects, sorted by caption for display.
std::vector<ProjectRow> folderProjectRows(const SyncObjectFolder* folder);

// The project a row's data index names, or null.
Project* localProjectAt(const LocalProjectList* list, long long data);
Project* folderProjectAt(const SyncObjectFolder* folder, long long data);

}  // namespace SelectProject
