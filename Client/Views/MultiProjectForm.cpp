#include "ProjectWindowControllerModel.h"
#include "MultiProjectForm.h"

#include <QAction>
#include <QString>

#include "MultiProjectFormLogic.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "Ui/Components.h"
#include "Ui/ToolBar.h"

TMultiProjectForm::TMultiProjectForm(const std::vector<Project*>& projects) : TProjectForm(projects, nullptr) {
  // Scripts and the language file know the window by its own name.
  Ui::nameComponent(this, "MultiProjectForm", "TMultiProjectForm");
  // The window is not a single-project window: the list constructor leaves
  // the controller a project-list window, whose close asks nothing.
  Views::setUpProgrammeGrid(controller().grid());
  setViewLayout(true, true, 300, false);
  // A widget in a tool bar shows while its action does.
  for (QAction* action : ToolBar1->actions()) {
    QWidget* button = ToolBar1->widgetForAction(action);
    if (button && (button == MailstoneTBtn || button == PWorkingTimeTBtn || button == PropertisTBtn))
      action->setVisible(false);
  }
  setWindowTitle(QString::fromStdString(Views::programmeCaption(projects)));
}

TMultiProjectForm::~TMultiProjectForm() = default;
