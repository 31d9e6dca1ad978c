// The project window as the main window's rules and commands see it.
#include "InProjCheckoutable.h"
#include "ProjectForm.h"
#include "ProjectModel.h"
#include "ProjectFormSplitter.h"
#include "Ui/Action.h"
#include "Ui/PanelControls.h"
#include "_OdbStorage.h"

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
