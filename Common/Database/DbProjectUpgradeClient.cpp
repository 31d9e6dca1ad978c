// The client build's project upgrades: a project the server holds is fixed
// up only as far as the working copy needs; its log is the server's and the
// local copy goes.
#ifndef VEXIL_SERVER_BUILD

#include "ProjectModel.h"

#include "DbLog.h"
#include "DbProjectUpgrade.h"
#include "PeopleSeam.h"
#include "_OdbStorage.h"

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

void Project::postUpgrade(OdbObject* object, std::uint32_t v) {
  auto* p = static_cast<Project*>(object);
  OdbStorage* store = p->storage();
  PeopleModel* pm = PeopleModel::installedModel();
  auto& log = ProjectUpgrade::rawLog(p);
  if (v == 0 && pm) log = pm->createRawLog(store, 0);
  if (v <= 3) ProjectUpgrade::setFirstTaskStateModel(p);
  if (v <= 6 && !ProjectUpgrade::fixOnServerFlag(p)) ProjectUpgrade::setOptionsBackReference(p);
  if (v <= 8 && !p->isOnServer()) ProjectUpgrade::setFirstDocStateModel(p);
  if (v <= 9 && !p->isOnServer()) ProjectUpgrade::addTaskAttributes(p);
  if (v > 11) return;
  if (p->isOnServer()) {
    // The server keeps the log; the local copy goes.
    // Its packed chunks stay: they are the server's, shared by every copy.
    const std::uint32_t logId = log.getId();
    if (logId && store->isAllocated(logId)) {
      SyncObject* held = log.get();
      log.setId(0);
      if (auto* raw = dynamic_cast<SyncRawLog*>(held))
        raw->discard();
      else
        delete held;
    }
  } else if (SyncObject* held = log.get()) {
    if (pm) pm->regroupLog(held, (new (store) Vexil::Sync::SyncGroupId())->getId());
  }
}

// Options of a project the server holds get their detail values from the
// server.
void ProjectOptions::postUpgrade(OdbObject* object, std::uint32_t v) {
  auto* o = static_cast<ProjectOptions*>(object);
  Project* project = ProjectUpgrade::projectOf(o);
  ProjectUpgrade::optionsSteps(o, v, project && !project->isOnServer());
}

#endif  // !VEXIL_SERVER_BUILD
