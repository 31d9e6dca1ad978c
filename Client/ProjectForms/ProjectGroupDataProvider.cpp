/*
 * Supplies the project tree provider with one top row for each listed project and accepts events
 * from any of their roots.
 */
#include "ProjectGroupDataProvider.h"

#include "ProjectModel.h"
#include "_assert.h"

namespace {

Vexil::Odb::OdbStorage* storageOfFirst(const std::vector<Project*>& projects) {
  VEXIL_ASSERT(!projects.empty(), "!projects.empty()");
  return projects.front()->storage();
}

}  // namespace

// The base skips its set-up because this class's overrides do not work during base construction;
// finishSetUp runs once fProjects is filled.
ProjectGroupDataProvider::ProjectGroupDataProvider(const std::vector<Project*>& projects)
    : ProjectTreeDataProvider(NoSetUp{}, storageOfFirst(projects)), fProjects(projects) {
  fProject = fProjects.front();
  finishSetUp();
}

TaskTreeNode* ProjectGroupDataProvider::topNode(int index) const {
  return fProjects[std::size_t(index)]->taskTreeRoot();
}

bool ProjectGroupDataProvider::acceptsRoot(std::uint32_t rootId) const {
  for (const Project* p : fProjects)
    if (p->taskTreeRoot() && p->taskTreeRoot()->getId() == rootId) return true;
  return false;
}
