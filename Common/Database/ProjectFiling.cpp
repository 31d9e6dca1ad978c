/*
 * Passes folder filing calls on general synchronised objects to Project, through one hooks object
 * built on first use that becomes current when installProjectFilingHooks runs.
 */
#include "ProjectFiling.h"

#include "DbOrgStruct.h"
#include "ProjectModel.h"

using Vexil::Sync::SyncObject;

namespace {

class ProjectFiling final : public ProjectFilingHooks {
public:
  void setProjectFolder(SyncObject* project, SyncObject* folder) override {
    // Null or an object of another class is ignored.
    if (auto* p = dynamic_cast<Project*>(project)) p->setFolder(folder);
  }
  void removeProjectLinks(SyncObject* project) override {
    if (auto* p = dynamic_cast<Project*>(project)) p->removeAllLinks();
  }
};

}  // namespace

ProjectFilingHooks& projectFilingHooks() {
  static ProjectFiling hooks;
  return hooks;
}

void installProjectFilingHooks() { ProjectFilingHooks::install(&projectFilingHooks()); }
