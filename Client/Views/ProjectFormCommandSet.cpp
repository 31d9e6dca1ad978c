/*
 * Ties the action names of one project window to the command groups that carry them out. The
 * constructor builds the groups around one controller, one copy of the services and one shared
 * TaskEditCommands, then fills a map from name to call, where run looks names up. The groups are
 * made whether or not the program has installed dialogs, because projectWindowDialogs supplies an
 * unattended object for each missing one they need. A double click picks its command from the
 * header flag or the row.
 */
#include "ProjectFormCommandSet.h"

#include "ProjectWindowControllerModel.h"
#include "AssignmentCommands.h"
#include "DocStateRules.h"
#include "DbProject.h"
#include "DocumentCommands.h"
#include "GroupCommands.h"
#include "LinkCommands.h"
#include "OrderViewCommands.h"
#include "PbsRegeneration.h"
#include "ProjectFormUnattendedDialogs.h"
#include "ProjectWindowController.h"
#include "ProjectWindowServices.h"
#include "RepeatTasks.h"
#include "SideCommands.h"
#include "TaskEditCommands.h"
#include "TemplateCommands.h"
#include "TemplateDialogs.h"
#include "TreeGrid.h"
#include "ProjectTreeDataProvider.h"
#include "_OdbStorage.h"

namespace Views {

namespace {

std::function<ProjectWindowDialogs()>& dialogsSource() {
  static std::function<ProjectWindowDialogs()> source;
  return source;
}

UnattendedEditDialogs& unattendedEdit() {
  static UnattendedEditDialogs dialogs;
  return dialogs;
}

// One object serves as both the side dialogs and the printer. Like its neighbours it lives until
// the program ends, so the pointers handed out stay valid.
UnattendedSideDialogs& unattendedSide() {
  static UnattendedSideDialogs dialogs;
  return dialogs;
}

UnattendedTemplateDialogs& unattendedTemplates() {
  static UnattendedTemplateDialogs dialogs;
  return dialogs;
}

}  // namespace

std::uint32_t UnattendedSideDialogs::taskDocuments(TaskTreeNode* task, bool) { return task ? task->getId() : 0; }

void setProjectWindowDialogs(std::function<ProjectWindowDialogs()> source) { dialogsSource() = std::move(source); }

// Asks the source afresh on each call and fills the gaps in four members. projectPrinter and
// assignMe can stay null, so their users have to check.
ProjectWindowDialogs projectWindowDialogs() {
  ProjectWindowDialogs d = dialogsSource() ? dialogsSource()() : ProjectWindowDialogs{};
  if (!d.edit) d.edit = &unattendedEdit();
  if (!d.side) d.side = &unattendedSide();
  if (!d.printer) d.printer = &unattendedSide();
  if (!d.templates) d.templates = &unattendedTemplates();
  return d;
}

// The order matters: the services get the window's hooks before a group receives them, and
// fTaskEdit is made first because other groups take it by reference. Edit, side and printer are
// dereferenced unchecked, so pass what projectWindowDialogs returns; only templates has a fallback
// here.
ProjectFormCommandSet::ProjectFormCommandSet(ProjectWindowController& window, const ProjectWindowDialogs& dialogs)
    : fWindow(window), fServices(std::make_unique<ProjectWindowServices>(defaultProjectWindowServices())) {
  // The window's hooks serve the commands too.
  ProjectWindowHost& host = projectWindowHost();
  if (host.accessOf) fServices->accessOf = host.accessOf;
  if (host.addNodeRights) fServices->addNodeRights = host.addNodeRights;
  // The hook takes just the object, so the wrapper drops the two flags. The lambda holds a copy,
  // so a hook replaced later does not reach this window.
  if (auto& checkin = host.checkin)
    fServices->checkin = [checkin](Vexil::Sync::SyncObject* o, bool, bool) { checkin(o); };
  fTaskEdit = std::make_unique<TaskEditCommands>(window, *dialogs.edit, *fServices);
  fGroup = std::make_unique<GroupCommands>(window, *fTaskEdit);
  fLink = std::make_unique<LinkCommands>(window, *fTaskEdit);
  fAssignments = std::make_unique<AssignmentCommands>(window, *fTaskEdit);
  fOrder = std::make_unique<OrderViewCommands>(window, *fTaskEdit, *dialogs.side);
  fDocuments = std::make_unique<DocumentCommands>(window, *fTaskEdit, *dialogs.side, *fServices);
  fProgress = std::make_unique<ProgressStateCommands>(window, *fServices);
  fSide = std::make_unique<SideCommands>(window, *dialogs.side, *dialogs.printer, *fServices);
  fRepeat = std::make_unique<RepeatTasks>(window, *fTaskEdit, *dialogs.side, *fServices);
  fPbs = std::make_unique<PbsRegeneration>(window, *dialogs.side);
  TaskEditCommands* taskEdit = fTaskEdit.get();
  TemplateDialogs& templates = dialogs.templates ? *dialogs.templates : unattendedTemplates();
  fTemplates = std::make_unique<TemplateCommands>(window, *fTaskEdit, templates,
                                                  [taskEdit] { taskEdit->properties(); });
  // TaskEditCommands exists before the document and group commands, so it reaches them through
  // these callbacks, set once they are made.
  fTaskEdit->removeDocument = [this] { fDocuments->remove(); };
  fTaskEdit->checkInDocument = [this] { fDocuments->checkIn(); };
  fTaskEdit->removeGroup = [this] { fGroup->groupDelete(); };

  TaskEditCommands& edit = *fTaskEdit;
  // The names must match those the actions and menus run, letter for letter. bind uses emplace, so
  // a second binding of a name is ignored and the first stays.
  bind("InsertnewtaskA", [&edit] { edit.insertNewTask(); });
  bind("InsertnewsubtaskA", [&edit] { edit.insertNewSubtask(); });
  bind("appendTopLevelTask", [&edit] { edit.appendTopLevelTask(); });
  bind("RemoveA", [&edit] { edit.remove(); });
  bind("PropertiesA", [&edit] { edit.properties(); });
  bind("SaveAsTemplateAction", [this] { fTemplates->saveAsTemplate(); });
  bind("InsertFromTemplateAction", [this] { fTemplates->insertFromTemplate(); });
  bind("CheckinA", [&edit] { edit.checkIn(); });
  bind("CheckoutA", [&edit] { edit.checkOut(); });
  bind("GroupCheckin", [this] { fGroup->groupCheckIn(); });
  bind("GroupCheckoutn", [this] { fGroup->groupCheckOut(); });
  bind("GroupDelete", [this] { fGroup->groupDelete(); });
  bind("Linker", [this] { fLink->link(); });
  bind("UnlinkAction1", [this] { fLink->unlink(); });
  bind("AsignmentAction1", [this] { fAssignments->assignments(); });
  bind("Assignment1Click", [this] { fAssignments->rowAssignments(); });
  bind("RemoveAssignment", [this] { fAssignments->removeAssignment(); });
  bind("Predecessors", [this] { fAssignments->predecessors(); });
  bind("MoveUpAction", [this] { fOrder->moveUp(); });
  bind("MoveDownAction", [this] { fOrder->moveDown(); });
  bind("Expand1", [this] { fOrder->expand(); });
  bind("Colaps1", [this] { fOrder->collapse(); });
  bind("GetlatestversionA", [this] {
    // The user's refresh asks the server for the project's newer copies
    // first, so a teammate's checked-in change shows; the tree is then read
    // again from the profile.
    Project* project = fWindow.project();
    // This hook is looked up on each refresh, not copied like the check-in hook above. A project
    // that is not on the server goes straight to the reread.
    if (project && project->isOnServer() && projectWindowHost().refreshProject)
      projectWindowHost().refreshProject(project);
    fOrder->refresh(true);
  });
  bind("refresh", [this] { fOrder->refresh(false); });
  // The column is read when the command runs, not when it is bound, so it is the one the header
  // popup stored last, or 0 before that.
  bind("HideColumn1", [this] { fOrder->hideColumn(fPopupColumn); });
  bind("MoveRight1", [this] { fOrder->moveColumn(fPopupColumn, true); });
  bind("MoveLeft1", [this] { fOrder->moveColumn(fPopupColumn, false); });
  bind("ColumnOptions1", [this] {
    fOrder->columnOptions();
    fWindow.setupColumns();
  });
  bind("DocCheckInAction", [this] { fDocuments->checkIn(); });
  bind("DocEditAction", [this] { fDocuments->edit(); });
  bind("EditDocumentA", [this] { fDocuments->edit(); });
  bind("DocRemoveAction", [this] { fDocuments->remove(); });
  bind("DocHistory", [this] { fDocuments->history(); });
  bind("DocProperties", [this] { fDocuments->properties(); });
  bind("TaskDocums", [this] { fDocuments->taskDocuments(); });
  bind("ProgStateUpAction", [this] { fProgress->nextState(); });
  bind("ProgStateDownAction", [this] { fProgress->previousState(); });
  bind("EmailAboutTaskAction", [this] { fSide->emailAboutTask(); });
  bind("SetEDCAction", [this] { fSide->setEdc(); });
  bind("PrintTaskAction", [this] { fSide->printTask(); });
  bind("DocTemplateAction", [this] { fSide->saveDocumentAsTemplate(); });
  bind("RepeatTasks", [this] { fRepeat->run(); });
  bind("AutoPBSAction", [this] { fPbs->run(); });
  bind("gridDblClick", [this] { gridDblClick(); });
  bind("TodoListClick", [this] { fAssignments->todoList(); });
}

// Defined here, where the group classes are complete types; the header only declares them, and
// unique_ptr cannot delete an incomplete type.
ProjectFormCommandSet::~ProjectFormCommandSet() = default;

bool ProjectFormCommandSet::has(std::string_view name) const { return fCommands.find(name) != fCommands.end(); }

// True means that a command was bound and called, not that it changed anything.
bool ProjectFormCommandSet::run(std::string_view name) {
  auto it = fCommands.find(name);
  if (it == fCommands.end()) return false;
  it->second();
  return true;
}

void ProjectFormCommandSet::applyProgressState(std::int32_t tag) { fProgress->applyToMarked(tag); }

void ProjectFormCommandSet::applyDocumentState(std::int32_t tag) { fSide->docStateItemClick(tag); }

bool ProjectFormCommandSet::canSelectDocumentState(std::int32_t tag) const { return fSide->canSelectDocState(tag); }

// A double click on a row: in a read-only grid nothing here (the header's
// column options and a window's own document opening aside); otherwise the
// row kind's command.
void ProjectFormCommandSet::gridDblClick() {
  TreeGrid& grid = fWindow.grid();
  if (grid.fHeaderDblClicked) {
    // Goes through the map rather than straight to columnOptions, so the columns are set up again
    // afterwards as with the menu command.
    run("ColumnOptions1");
    return;
  }
  if (fWindow.readOnlyGrid()) {
    // A read-only grid does not follow the selected row: the row under the
    // cursor decides, and only a document row opens.
    if (!grid.fDblClickWhenEmpty || grid.row() < 1) return;
    // Grid rows count from 1 here and row ids from 0, so a double click on row 3 looks up
    // getRowId(2). A missing object, or one that is no TaskDocument, gives null and ends the
    // method.
    Vexil::Odb::OdbStorage* storage = fWindow.treeProvider().storage();
    auto* document = storage ? dynamic_cast<TaskDocument*>(storage->findObject(grid.getRowId(grid.row() - 1))) : nullptr;
    if (!document) return;
    // edit takes no argument, so the document has to be made current first.
    fWindow.setCurrentDocument(document);
    fDocuments->edit();
    return;
  }
  switch (fWindow.rowKind()) {
    case rkAssignment: fAssignments->rowAssignments(); break;
    case rkDocument: fDocuments->edit(); break;
    default: fTaskEdit->properties(); break;
  }
}

}  // namespace Views
