/*
 * Sets up the project window as a separate dialog-style window and rewires the controls it takes
 * over from TProjectForm. Each constructor hands its own content to the base and then runs
 * setUpNonMdi, which adds the top strip, redirects the print buttons, adjusts the toolbar and
 * wraps the grid's header popup. The handlers fetch printer and dialogs from
 * projectWindowDialogs() at each click and do nothing when the entry is null. Assign Me runs from
 * the dialog's answer through the current grid row to a task, and changes it inside a grid update.
 */
#include "ProjectFormNonMdi.h"

#include <QBoxLayout>
#include <QToolBar>

#include "AppHost.h"
#include "AppMessages.h"
#include "AssignMeCommand.h"
#include "DbProject.h"
#include "GroupCommands.h"
#include "GuardedCall.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "ProjectModel.h"
#include "ProjectFormCommandSet.h"
#include "ProjectSideDialogs.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "_OdbStorage.h"

TProjectFormNonMdi::TProjectFormNonMdi(QWidget* owner, Project* project) : TProjectForm(project, nullptr) {
  setUpNonMdi(owner);
  // A double click on a document row still opens it when the caller makes
  // the tree read-only.
  controller().grid().fDblClickWhenEmpty = true;
  // The tests run left to right, so options() is reached only with a project and defaultView()
  // only with options.
  if (!project || !project->options() || !project->options()->defaultView()) setViewLayout(true, true, 300, false);
}

TProjectFormNonMdi::TProjectFormNonMdi(QWidget* owner, TaskTreeNode* task) : TProjectForm(task) {
  setUpNonMdi(owner);
}

TProjectFormNonMdi::TProjectFormNonMdi(QWidget* owner, TProjectForm& window) : TProjectForm(window) {
  setUpNonMdi(owner);
}

void TProjectFormNonMdi::setUpNonMdi(QWidget* owner) {
  // Scripts and the language file know it by its own name.
  Ui::nameComponent(this, "ProjectFormNonMdi", "TProjectFormNonMdi");
  // A window of its own over the owner, not a child of the MDI area.
  setParent(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
  Panel3 = new Ui::TPanel(this, "Panel3");
  Panel3->setFrameShape(QFrame::NoFrame);
  Panel3->setFixedHeight(30);
  auto* strip = new QHBoxLayout(Panel3);
  strip->setContentsMargins(0, 0, 4, 0);
  strip->setSpacing(0);
  strip->addStretch(1);
  CloseBtn = new Ui::TButton(Panel3, "CloseBtn");
  CloseBtn->setText(QStringLiteral("&Close"));
  CloseBtn->setMinimumWidth(75);
  strip->addWidget(CloseBtn);
  QObject::connect(CloseBtn, &QPushButton::clicked, this, [this] { close(); });
  // Index 0 puts the strip above everything else, but only when the form's layout is a box layout.
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(0, Panel3);
  Panel3->setVisible(false);

  // The print buttons print this window; the project's property buttons
  // belong to the main window.
  auto own = [this](Ui::TToolButton* button, void (TProjectFormNonMdi::*click)()) {
    // Every earlier clicked connection of the button is dropped first; otherwise one click would
    // run the inherited handler as well as this window's.
    QObject::disconnect(button, &QToolButton::clicked, nullptr, nullptr);
    QObject::connect(button, &QToolButton::clicked, this,
                     [this, click] { ClientProgram::guarded([this, click] { (this->*click)(); }); });
    button->setEnabled(true);
  };
  own(PPrintTBtn, &TProjectFormNonMdi::PPrintTBtnClick);
  own(PPrintPrevTBtn, &TProjectFormNonMdi::PPrintPrevTBtnClick);
  own(PPageSetupTBtn, &TProjectFormNonMdi::PPageSetupTBtnClick);
  // A toolbar shows or hides an embedded widget through its QAction, so visibility is set on the
  // action found for the widget, not on the widget.
  for (QAction* a : ToolBar1->actions()) {
    QWidget* w = ToolBar1->widgetForAction(a);
    if (w == PropertisTBtn || w == PWorkingTimeTBtn) {
      a->setVisible(false);
      w->setEnabled(false);
    }
    if (w == MailstoneTBtn) a->setVisible(true);
  }
  MailstoneTBtn->setCheckable(true);
  QObject::connect(MailstoneTBtn, &QToolButton::clicked, this, [this] { MailstoneTBtnClick(); });

  MakeAssignAction = new Ui::Action(this, "MakeAssignAction");
  MakeAssignAction->setCaption(QStringLiteral("&Assign Me..."));
  MakeAssignAction->OnExecute = [this](Ui::Action&) { MakeAssignActionExecute(); };
  MakeAssignAction->OnUpdate = [this](Ui::Action& a) { MakeAssignActionUpdate(a); };
  AssignMe1 = new Ui::TMenuItem(this, "AssignMe1");
  AssignMe1->setBoundAction(MakeAssignAction);
  DemoTaskPM->add(AssignMe1);
  MakeAssignAction->update();

  // The column menu only while column options are on.
  TreeGrid& grid = controller().grid();
  // The grid's present handler is saved before it is replaced, since the wrapper calls the saved
  // one. fColumnOptions is read at each popup, so setColumnOptionsEnabled also takes effect after
  // construction.
  fHeaderPopup = grid.OnHeaderPopup;
  grid.OnHeaderPopup = [this](int x, int y, int column) {
    if (fColumnOptions && fHeaderPopup) fHeaderPopup(x, y, column);
  };
}

TProjectFormNonMdi::~TProjectFormNonMdi() = default;

// The qualified call goes straight to MdiChild and so bypasses any closing checks of TProjectForm.
bool TProjectFormNonMdi::formCloseQuery() { return Ui::MdiChild::formCloseQuery(); }

void TProjectFormNonMdi::PPrintTBtnClick() {
  if (Views::ProjectWindowPrinter* printer = Views::projectWindowDialogs().projectPrinter)
    printer->printWindow(*this, false);
}

void TProjectFormNonMdi::PPrintPrevTBtnClick() {
  if (Views::ProjectWindowPrinter* printer = Views::projectWindowDialogs().projectPrinter)
    printer->printWindow(*this, true);
}

void TProjectFormNonMdi::PPageSetupTBtnClick() {
  if (Views::ProjectWindowPrinter* printer = Views::projectWindowDialogs().projectPrinter) printer->pageSetup();
}

void TProjectFormNonMdi::MailstoneTBtnClick() {
  // With signals blocked, setting the index cannot start the filter by itself, so the explicit
  // FilterCBChange below is the one run per click. A checked button selects entry 1, an unchecked
  // one entry 0.
  FilterCB->blockSignals(true);
  FilterCB->setCurrentIndex(MailstoneTBtn->isChecked() ? 1 : 0);
  FilterCB->blockSignals(false);
  FilterCBChange();
  controller().grid().expandAll();
  if (TasksMMI) {
    TasksMMI->setVisible(false);
    TasksMMI->setEnabled(false);
  }
}

void TProjectFormNonMdi::MakeAssignActionUpdate(Ui::Action& action) {
  Project* p = project();
  action.setVisible(p && p->isBau());
}

void TProjectFormNonMdi::MakeAssignActionExecute() {
  Views::AssignMeDialog* dialog = Views::projectWindowDialogs().assignMe;
  if (!dialog) return;
  Views::AssignMeEntry entry;
  if (!dialog->ask(Vexil::DateTime::GDateTime::now(), entry)) return;
  TreeGrid& grid = controller().grid();
  Project* p = project();
  // Grid rows count the title as row 0 while getRowId counts data rows from 0, so grid row 3 asks
  // for id index 2.
  Vexil::Odb::OdbObject* row = p ? p->storage()->findObject(grid.getRowId(grid.row() - 1)) : nullptr;
  // An assignment or to-do row stands for its task.
  auto* task = Views::isAssignmentRowObject(row) ? Views::taskOfAssignment(row) : dynamic_cast<TaskTreeNode*>(row);
  // The project row is no task of its own.
  if (!task || task == p->taskTreeRoot()) return;
  Account* account = AppLogic::AppHost::current().currentAccount();
  if (!account) return;
  // A malformed effort is refused, its text kept for another try.
  if (!Views::assignMeEffort(*task, entry)) {
    Ui::prompts().message(AppLogic::appMessage(222), Ui::MessageKind::Error, Ui::mbOK);
    return;
  }
  // The tree's update level closes on every way out.
  struct UpdateLevel {
    TreeGrid& grid;
    ~UpdateLevel() { grid.endUpdate(0); }
  };
  grid.beginUpdate(true);
  // The guard is created only after beginUpdate has returned, so endUpdate never runs without its
  // begin, and it also runs if assignMe throws.
  UpdateLevel level{grid};
  // The dialog's entries are cleared only when assignMe reports success; after a failure they stay
  // for another try.
  if (Views::assignMe(*account, *task, entry)) dialog->clearEntries();
}
