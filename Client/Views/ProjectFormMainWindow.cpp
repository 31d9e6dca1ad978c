// The project window as the main window's rules and commands see it.
#include "InProjCheckoutable.h"
#include "MultiProjectForm.h"
#include "ProjectForm.h"
#include "ProjectModel.h"
#include "ProjectFormSplitter.h"
#include "Ui/Action.h"
#include "Ui/PanelControls.h"
#include "_OdbStorage.h"

// A programme window shows several projects: none of them is the one Remove
// Project, export or the properties would act on.
Project* TProjectForm::childProject() const {
  return dynamic_cast<const TMultiProjectForm*>(this) ? nullptr : project();
}

bool TProjectForm::logPanelVisible() const { return pnlLog && !pnlLog->isHidden(); }

void TProjectForm::setLogPanelVisible(bool visible) {
  if (pnlLog) pnlLog->setVisible(visible);
  if (splLog) splLog->setVisible(visible);
}

// Only a task or document of a project counts: the clipboard takes nothing else.
std::uint32_t TProjectForm::currentObjectId() const {
  Project* p = project();
  const std::uint32_t id = p ? const_cast<TProjectForm*>(this)->getCurrentObject() : 0;
  if (!id) return 0;
  return dynamic_cast<InProjCheckoutable*>(p->storage()->findObject(id)) ? id : 0;
}

void TProjectForm::refreshFromServer() {
  if (Ui::Action* a = action("GetlatestversionA")) a->execute();
}
