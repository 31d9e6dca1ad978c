/*
 * Keeps the checked projects as a list of ids and turns them into objects only when the dialog's
 * answer is worked out. synchronise feeds the list from the rows, and selectProjectsResult reads
 * it through projects().
 */
#include "ProjectSelection.h"

#include <algorithm>

#include "ProjectModel.h"
#include "SelectProjectRows.h"
#include "_OdbStorage.h"

namespace SelectProject {

bool ProjectSelection::contains(std::uint32_t projectId) const {
  return std::find(fIds.begin(), fIds.end(), projectId) != fIds.end();
}

// Ids absent from the rows stay selected, so showing another folder loses nothing. With 7, 3
// selected, the rows (3, unchecked), (9, checked) leave 7, 9.
void ProjectSelection::synchronise(const std::vector<std::pair<std::uint32_t, bool>>& rows) {
  for (const auto& [id, checked] : rows) {
    if (id == 0) continue;
    auto at = std::find(fIds.begin(), fIds.end(), id);
    if (checked && at == fIds.end())
      fIds.push_back(id);
    else if (!checked && at != fIds.end())
      fIds.erase(at);
  }
}

std::vector<Project*> ProjectSelection::projects(Vexil::Odb::OdbStorage* storage) const {
  std::vector<Project*> out;
  if (!storage) return out;
  // Ids that no longer lead to a Project are skipped here but stay in fIds.
  for (std::uint32_t id : fIds)
    if (storage->isAllocated(id))
      if (auto* project = dynamic_cast<Project*>(storage->findObject(id))) out.push_back(project);
  return out;
}

bool openEnabled(bool listHasSelectedRow, const ProjectSelection& selection) {
  return listHasSelectedRow || !selection.empty();
}

int selectProjectsResult(int modalResult, const ProjectSelection& selection, Vexil::Odb::OdbStorage* storage,
                         std::vector<Project*>& picked) {
  if (modalResult != kResultOpen) return kResultCancel;
  const std::vector<Project*> chosen = selection.projects(storage);
  // Open also answers Cancel when none of the checked projects exists any more.
  if (chosen.empty()) return kResultCancel;
  picked.insert(picked.end(), chosen.begin(), chosen.end());
  return kResultOpen;
}

Project* selectProjectResult(int modalResult, int activePage, const LocalProjectList* local, long long localData,
                             const SyncObjectFolder* folder, long long serverData) {
  if (modalResult != kResultOpen) return nullptr;
  return activePage == 0 ? localProjectAt(local, localData) : folderProjectAt(folder, serverData);
}

}  // namespace SelectProject
