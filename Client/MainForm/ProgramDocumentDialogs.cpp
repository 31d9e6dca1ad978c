/*
 * Connects the commands of the project windows and the main window to the program's shared modal
 * forms. The two create functions make the forms and install hooks; the dialog classes then fill a
 * form, show it and copy the answers back. The forms are reached through global pointers that are
 * tested at each use, and where one is missing most methods pass the call to their unattended
 * counterpart. Since one form serves many callers, each caller has to set the fields it depends on
 * before showing it.
 */
#include "ProgramDocumentDialogs.h"

#include "ProjectModel.h"

#include "AssignMeForm.h"
#include "AssignmentsForm.h"
#include "CheckInOutForms.h"
#include "CreateRepeatTasksForm.h"
#include "DocPropertiesForm.h"
#include "InsertTemplateAssignmentForm.h"
#include "MainFormProjectCommands.h"
#include "RegeneratePBSForm.h"
#include "TaskEdcForm.h"
#include "DbTaskDocument.h"
#include "DbTask.h"
#include "DbTemplate.h"
#include "DocHistoryForms.h"
#include "DocViewForm.h"
#include "MainForm.h"
#include "MainFormRemoveRefresh.h"
#include "ProjectTreeDataProvider.h"
#include "ProjectViewEditForm.h"
#include "TaskDocumentsForm.h"
#include "TemplateFolders.h"
#include "TemplatePrejectForm.h"
#include "TreeGrid.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

bool ProgramSideDialogs::checkIn(const std::string& objectName, bool& keepCheckedOut) {
  if (!CheckInForm) return fUnattended.checkIn(objectName, keepCheckedOut);
  // The cast makes clear that the dialog interface's objectName is meant, as Qt's QObject has a
  // member of that name too.
  static_cast<Views::CheckInDialog&>(*CheckInForm).objectName = objectName;
  // The to-do views show this same form with the recursive choice visible, so it is hidden here
  // each time.
  CheckInForm->recursiveVisible = false;
  if (CheckInForm->showModal() != Ui::ModalResult::Ok) return false;
  keepCheckedOut = CheckInForm->keepCheckedOut;
  return true;
}

std::uint32_t ProgramSideDialogs::taskDocuments(TaskTreeNode* task, bool writable) {
  if (!TaskDocumentsForm || !task) return fUnattended.taskDocuments(task, writable);
  TaskDocumentsForm->task = task;
  // The to-do views use this form with an element set; here the documents belong to the task
  // alone, so none may be left over.
  TaskDocumentsForm->element = nullptr;
  TaskDocumentsForm->editable = writable;
  TaskDocumentsForm->showModal();
  // The modal result is not looked at: the caller gets the form's last object id however the form
  // was closed.
  return TaskDocumentsForm->lastObjectId;
}

void ProgramSideDialogs::documentHistory(TaskDocument* document) {
  // Unlike its neighbours this has no unattended answer; without the form or a document nothing
  // happens.
  if (DocHistoryForm && document) DocHistoryForm->showHistory(document);
}

void ProgramSideDialogs::documentProperties(TaskDocument* document, bool readOnly) {
  if (!DocPropertiesForm || !document) return fUnattended.documentProperties(document, readOnly);
  DocPropertiesForm->setDocument(document);
  DocPropertiesForm->readOnly = readOnly;
  DocPropertiesForm->showModal();
}

bool ProgramSideDialogs::repeatTasks(Views::RepeatTasksAnswer& answer) {
  if (!CreateRepeatTasksForm) return fUnattended.repeatTasks(answer);
  return CreateRepeatTasksForm->ask(answer);
}

bool ProgramSideDialogs::regeneratePbs(const std::string& taskName, bool& recursive) {
  if (!RegeneratePBSForm) return fUnattended.regeneratePbs(taskName, recursive);
  RegeneratePBSForm->taskName = taskName;
  if (RegeneratePBSForm->showModal() != Ui::ModalResult::Ok) return false;
  // recursive is written only after Ok, so a cancel leaves the caller's value.
  recursive = RegeneratePBSForm->RecursiveCB->isChecked();
  return true;
}

bool ProgramSideDialogs::setEdc(Views::EdcAnswer& answer) {
  if (!SetTaskEDCForm) return fUnattended.setEdc(answer);
  return SetTaskEDCForm->ask(answer);
}

void ProgramSideDialogs::columnOptions(TreeGrid& grid) {
  // The custom task details come from the storage the grid's project is in.
  auto* provider = dynamic_cast<ProjectTreeDataProvider*>(grid.fProvider);
  // A grid with another kind of provider, or none, passes a null storage.
  editProjectGridColumns(grid, MainForm, provider ? provider->storage() : nullptr);
}

bool ProgramSideDialogs::saveDocumentTemplate(TaskDocument* document, Views::DocTemplateAnswer& answer) {
  if (!TemplatePrejectForm) return fUnattended.saveDocumentTemplate(document, answer);
  // The proposed name goes in before the form is shown, and the name the user left there is read
  // back after Ok.
  TemplatePrejectForm->NameEdit->setText(QString::fromStdString(answer.name));
  if (TemplatePrejectForm->executeSave(TemplateFolders::kDocumentTemplates) != Ui::ModalResult::Ok) return false;
  answer.name = TemplatePrejectForm->NameEdit->text().toStdString();
  answer.folder = TemplatePrejectForm->selectedFolder();
  answer.replaced = TemplatePrejectForm->templatesToReplace();
  // Ok without a chosen folder counts as a cancel for the caller, although name and replaced have
  // been written by then.
  return answer.folder != nullptr;
}

namespace {

// The switches and name the dialog leaves for its caller (the window's
// and the main window's choices alike).
template <class Choice>
void readChoice(const TTemplatePrejectForm& form, Choice& choice) {
  choice.name = form.NameEdit->text().toStdString();
  choice.includeDocuments = form.IncDocCB->isChecked();
  choice.includeLinks = form.IncLinkCB->isChecked();
  choice.includeAssignments = form.IncAssCB->isChecked();
  choice.asIndividuals = form.IndivRB->isChecked();
  // The two choice types differ in this one field, so the line is compiled only for a type that
  // has groupsOnly; without the test the template would not build for the other.
  if constexpr (requires { choice.groupsOnly; }) choice.groupsOnly = form.GroupRB->isChecked();
}

}  // namespace

bool ProgramTemplateDialogs::executeSave(Views::TemplateChoice& choice) {
  if (!TemplatePrejectForm) return fUnattended.executeSave(choice);
  TemplatePrejectForm->NameEdit->setText(QString::fromStdString(choice.name));
  // The kind passed here is what separates this from the document and project template saves,
  // which use the same form.
  if (TemplatePrejectForm->executeSave(TemplateFolders::kTaskTemplates) != Ui::ModalResult::Ok) return false;
  readChoice(*TemplatePrejectForm, choice);
  choice.folder = TemplatePrejectForm->selectedFolder();
  choice.replaced = TemplatePrejectForm->templatesToReplace();
  return true;
}

bool ProgramTemplateDialogs::executeInsert(Views::TemplateChoice& choice) {
  if (!TemplatePrejectForm) return fUnattended.executeInsert(choice);
  // setMode both selects the kind of template and shows the form, as its modal result tells.
  if (TemplatePrejectForm->setMode(TemplateFolders::kTaskTemplates) != Ui::ModalResult::Ok) return false;
  readChoice(*TemplatePrejectForm, choice);
  // The cast gives null when the selection is not a task node, and the answer is still true, so
  // callers have to test selectedTemplate.
  choice.selectedTemplate = dynamic_cast<TaskTreeNode*>(TemplatePrejectForm->selectedTemplate());
  return true;
}

bool ProgramTemplateDialogs::executeAssignments(TaskTreeNode* templateTop) {
  if (!InsertTemplateAssignmentForm) return fUnattended.executeAssignments(templateTop);
  return InsertTemplateAssignmentForm->execute(templateTop) == Ui::ModalResult::Ok;
}

Vexil::Sync::SyncObject* ProgramTemplateDialogs::accountFor(Vexil::Sync::SyncObject* templateAssignment) {
  if (!InsertTemplateAssignmentForm) return fUnattended.accountFor(templateAssignment);
  // The answer is read from the form's own state, so executeAssignments has to run first. The main
  // window's instantiateAssignments hook runs the same form, so read the accounts before another
  // showing.
  return InsertTemplateAssignmentForm->accountFor(templateAssignment);
}

ProgramTemplateDialogs& programTemplateDialogs() {
  // Made at the first call and kept until the program ends, so pointers to it stay valid for the
  // windows that hold them.
  static ProgramTemplateDialogs dialogs;
  return dialogs;
}

ProgramSideDialogs& programSideDialogs() {
  static ProgramSideDialogs dialogs;
  return dialogs;
}

void createDocumentDialogs(TMainForm& main) {
  VTRACE(1, "WM: creating form TCheckInForm ...");
  CheckInForm = new TCheckInForm(&main);
  VTRACE(1, "WM: creating form TCheckOutForm ...");
  CheckOutForm = new TCheckOutForm(&main);
  VTRACE(1, "WM: creating form TDocHistoryForm ...");
  DocHistoryForm = new TDocHistoryForm(&main);
  VTRACE(1, "WM: creating form THistoryDetailsForm ...");
  HistoryDetailsForm = new THistoryDetailsForm(&main);
  VTRACE(1, "WM: creating form TTaskDocumentsForm ...");
  TaskDocumentsForm = new TTaskDocumentsForm(&main);
  VTRACE(1, "WM: creating form TTemplatePrejectForm ...");
  TemplatePrejectForm = new TTemplatePrejectForm(&main);
  // Captures nothing and tests the global pointer when called. A selection that is not a
  // DocTemplate gives a null document and the answer false.
  TaskDocumentsForm->chooseTemplate = [](TTaskDocumentsForm::TemplatePick& pick) {
    if (!TemplatePrejectForm ||
        TemplatePrejectForm->setMode(TemplateFolders::kDocumentTemplates) != Ui::ModalResult::Ok)
      return false;
    pick.document = dynamic_cast<const DocTemplate*>(TemplatePrejectForm->selectedTemplate());
    pick.name = TemplatePrejectForm->NameEdit->text().toStdString();
    return pick.document != nullptr;
  };
  TMainForm* frame = &main;
  // The hook keeps a plain pointer to the main window, so it must not be called once that window
  // is gone. Objects that are not task documents are ignored, and a new window becomes the frame's
  // child before it is shown.
  mainWindowViewHooks().createDocViewForm = [frame](InProjCheckoutable* object, bool readOnly) {
    auto* document = dynamic_cast<TaskDocument*>(object);
    if (!document) return;
    auto* window = new TDocViewForm(document, readOnly);
    frame->addChild(window);
    window->showForm();
  };
}

void createTaskDialogs(TMainForm& main) {
  VTRACE(1, "WM: creating form TAssignmentsForm ...");
  AssignmentsForm = new TAssignmentsForm(&main);
  VTRACE(1, "WM: creating form TRegeneratePBSForm ...");
  RegeneratePBSForm = new TRegeneratePBSForm(&main);
  VTRACE(1, "WM: creating form TCreateRepeatTasksForm ...");
  CreateRepeatTasksForm = new TCreateRepeatTasksForm(&main);
  VTRACE(1, "WM: creating form TAssignMeForm ...");
  AssignMeForm = new TAssignMeForm(&main);
  VTRACE(1, "WM: creating form TSetTaskEDCForm ...");
  SetTaskEDCForm = new TSetTaskEDCForm(&main);
  VTRACE(1, "WM: creating form TInsertTemplateAssignmentForm ...");
  InsertTemplateAssignmentForm = new TInsertTemplateAssignmentForm(&main);
  // The project hook is looked up at each call, not now, so it may be installed after this
  // function has run; until then the form gets no project.
  InsertTemplateAssignmentForm->activeProject = [] {
    auto& activeProject = projectWindowHooks().activeProject;
    return activeProject ? activeProject() : nullptr;
  };

  ProjectWindowHooks& hooks = projectWindowHooks();
  // These hooks use TemplatePrejectForm, which createDocumentDialogs makes. They test it only when
  // called, so the two create functions may run in either order, and until the form exists the
  // choice answers as cancelled.
  hooks.chooseTemplate = [](AppLogic::TemplateChoice& choice) {
    if (!TemplatePrejectForm ||
        TemplatePrejectForm->setMode(TemplateFolders::kProjectTemplates) != Ui::ModalResult::Ok)
      return false;
    readChoice(*TemplatePrejectForm, choice);
    // Null when the selected template is not a Project; the hook still answers true after Ok.
    choice.selectedTemplate = dynamic_cast<Project*>(TemplatePrejectForm->selectedTemplate());
    return true;
  };
  hooks.chooseTemplateFolder = [](AppLogic::TemplateChoice& choice) {
    if (!TemplatePrejectForm) return false;
    TemplatePrejectForm->NameEdit->setText(QString::fromStdString(choice.name));
    if (TemplatePrejectForm->executeSave(TemplateFolders::kProjectTemplates) != Ui::ModalResult::Ok) return false;
    readChoice(*TemplatePrejectForm, choice);
    choice.selectedObject = TemplatePrejectForm->selectedFolder();
    choice.replaced = TemplatePrejectForm->templatesToReplace();
    // As with document templates, a save needs a folder, so Ok without one answers false.
    return choice.selectedObject != nullptr;
  };
  hooks.instantiateAssignments = [](TaskTreeRoot* tree) {
    // A missing form gives the same answer as a cancelled one.
    return InsertTemplateAssignmentForm && InsertTemplateAssignmentForm->execute(tree) == Ui::ModalResult::Ok;
  };
}
