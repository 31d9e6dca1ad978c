// The server build's project upgrades migrate the master database: every
// project gets the objects of later versions, its options and working time
// leave the task tree's group, and its log moves into a group of its own.
#ifdef VEXIL_SERVER_BUILD

#include "ProjectModel.h"

#include "DbLog.h"
#include "DbProjectUpgrade.h"
#include "DbTask.h"
#include "PeopleSeam.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

namespace {

// The log, its unpacked entries and each packed chunk into one new group.
void regroupLog(OdbStorage* store, SyncObject* log) {
  const std::uint32_t g = (new (store) Vexil::Sync::SyncGroupId())->getId();
  if (auto* raw = dynamic_cast<SyncRawLog*>(log)) {
    raw->moveToGroup(g);
    for (std::uint32_t i = 0; i < raw->chunkCount(); ++i) ProjectUpgrade::moveToGroup(raw->chunkAt(i), g);
  } else if (PeopleModel* pm = PeopleModel::installedModel()) {
    pm->regroupLog(log, g);
  }
}

}  // namespace

void Project::postUpgrade(OdbObject* object, std::uint32_t v) {
  auto* p = static_cast<Project*>(object);
  OdbStorage* store = p->storage();
  TaskTreeRoot* root = p->taskTreeRoot();
  auto& log = ProjectUpgrade::rawLog(p);
  if (v == 0 && root)
    if (PeopleModel* pm = PeopleModel::installedModel()) log = pm->createRawLog(store, root->groupId());
  if (v <= 3) ProjectUpgrade::setFirstTaskStateModel(p);
  if (v <= 6) {
    ProjectUpgrade::fixOnServerFlag(p);
    ProjectUpgrade::setOptionsBackReference(p);
  }
  if (v <= 8) ProjectUpgrade::setFirstDocStateModel(p);
  if (v <= 9) ProjectUpgrade::addTaskAttributes(p);
  if (v <= 10) {
    ProjectOptions* options = p->options();
    if (options && root && options->groupId() == root->groupId()) {
      ProjectUpgrade::moveToGroup(options, p->groupId());
      ProjectUpgrade::moveToGroup(p->workingTime(), p->groupId());
      VTRACE(1, "Project %X options and working time changed to groupId=%X", unsigned(p->getId()),
             unsigned(p->groupId()));
    }
  }
  if (v <= 11)
    if (SyncObject* held = log.get()) regroupLog(store, held);
}

// Every stored options object gets its detail values here: the server is
// where they come from.
void ProjectOptions::postUpgrade(OdbObject* object, std::uint32_t v) {
  ProjectUpgrade::optionsSteps(static_cast<ProjectOptions*>(object), v, true);
}

#endif  // VEXIL_SERVER_BUILD
