// The upgrade steps of stored projects and project options that both builds
// run alike; each build's hook (DbProjectUpgradeClient.cpp,
// DbProjectUpgradeServer.cpp) picks them and adds its own.
#pragma once

#include <cstdint>

#include "DbProject.h"

struct ProjectUpgrade {
  // The first model of the common root's task state model list.
  static void setFirstTaskStateModel(Project* project);
  // The on-server bit from whether the project's id has a master id; the
  // bit as it now is.
  static bool fixOnServerFlag(Project* project);
  static void setOptionsBackReference(Project* project);
  // The first model of the common root's document state model list.
  static void setFirstDocStateModel(Project* project);
  // A TaskAttributes in the group of the task tree root.
  static void addTaskAttributes(Project* project);
  // Into group g, opened and marked for the change.
  static void moveToGroup(Vexil::Sync::SyncObject* object, std::uint32_t g);
  static Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncObject, 1>& rawLog(Project* project) { return project->fRawLog; }

  // Every step of the options' upgrade. Options stored under versions 2 to
  // 5 get their project-detail values from their two old texts only when
  // `giveDetailValues` is set.
  static void optionsSteps(ProjectOptions* options, std::uint32_t storedVersion, bool giveDetailValues);
  static Project* projectOf(const ProjectOptions* options) { return options->fProject.get(); }
};
