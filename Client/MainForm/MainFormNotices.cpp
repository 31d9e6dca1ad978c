// The notices the operation controller queues to the main window.
#include "AppHost.h"
#include "AppMessages.h"
#include "MainForm.h"
#include "MdiApp.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

void TMainForm::onLocalProjectNotice(std::uint32_t projectId) {
  // Every step may come up empty: no application, no storage, or a zero id. The notice is then
  // still shown, with an empty project name.
  MdiApp* app = MdiApp::instance();
  Vexil::Odb::OdbStorage* storage = app ? app->dataStorage() : nullptr;
  // The id is checked before the lookup because the project may have gone since the notice was
  // queued.
  const bool live = storage && projectId &&
                    storage->checkId(projectId) == Vexil::Odb::OdbStorage::isAllocatedId;
  auto* project = live ? dynamic_cast<Project*>(storage->findObject(projectId)) : nullptr;
  const std::string name = project ? project->name().c_str() : "";
  VTRACE(1, "WM: Local-project notice for %Xh", unsigned(projectId));
  AppLogic::AppHost::current().message(189, AppLogic::appMessage(189, {name}), AppLogic::BoxKind::Information,
                                       AppLogic::btOk);
}
