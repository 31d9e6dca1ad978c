// The checked projects of the project selection dialog's two pages, in the
// order in which they were checked. Projects are kept by object id, so a
// project checked on one page shows checked on the other and in every folder
// that lists it, and one that a refresh from the server removed is dropped
// when the selection is read instead of being used.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class LocalProjectList;
class Project;
class SyncObjectFolder;

namespace Vexil::Odb {
class OdbStorage;
}

namespace SelectProject {

// Modal results the dialog answers with.
constexpr int kResultOpen = 1;
constexpr int kResultCancel = 2;

class ProjectSelection {
public:
  void clear() { fIds.clear(); }
  bool empty() const { return fIds.empty(); }
  bool contains(std::uint32_t projectId) const;
  const std::vector<std::uint32_t>& ids() const { return fIds; }

  // One list's rows in display order, as (project id, checked): a checked
  // project that is not yet selected joins at the end, an unchecked one
  // that is leaves.
  void synchronise(const std::vector<std::pair<std::uint32_t, bool>>& rows);

  // The selected projects that still exist, in the order of checking.
  std::vector<Project*> projects(Vexil::Odb::OdbStorage* storage) const;

private:
  std::vector<std::uint32_t> fIds;
};

// Open is enabled while the list has a selected row or a project is checked.
bool openEnabled(bool listHasSelectedRow, const ProjectSelection& selection);

// The several-projects entry's result: with Open and at least one checked
// project, those projects are appended to `picked` (its earlier contents
// stay) and the answer is 1; anything else answers 2 and appends nothing.
int selectProjectsResult(int modalResult, const ProjectSelection& selection, Vexil::Odb::OdbStorage* storage,
                         std::vector<Project*>& picked);

// The one-project entry's result: with Open, the project of the active page's
// selected row (page 0 the local list, else the server list over the folder
// of the selected tree node); a data index of -1 means no row is selected.
Project* selectProjectResult(int modalResult, int activePage, const LocalProjectList* local, long long localData,
                             const SyncObjectFolder* folder, long long serverData);

}  // namespace SelectProject
