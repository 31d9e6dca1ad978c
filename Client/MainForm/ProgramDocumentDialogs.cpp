#include "ProgramDocumentDialogs.h"

#include "ProjectModel.h"

#include "CheckInOutForms.h"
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
  static_cast<Views::CheckInDialog&>(*CheckInForm).objectName = objectName;
  CheckInForm->recursiveVisible = false;
  if (CheckInForm->showModal() != Ui::ModalResult::Ok) return false;
  keepCheckedOut = CheckInForm->keepCheckedOut;
  return true;
}

std::uint32_t ProgramSideDialogs::taskDocuments(TaskTreeNode* task, bool writable) {
  if (!TaskDocumentsForm || !task) return fUnattended.taskDocuments(task, writable);
  TaskDocumentsForm->task = task;
  TaskDocumentsForm->element = nullptr;
  TaskDocumentsForm->editable = writable;
  TaskDocumentsForm->showModal();
  return TaskDocumentsForm->lastObjectId;
}

void ProgramSideDialogs::documentHistory(TaskDocument* document) {
  if (DocHistoryForm && document) DocHistoryForm->showHistory(document);
}

void ProgramSideDialogs::columnOptions(TreeGrid& grid) {
  // The custom task details come from the storage the grid's project is in.
  auto* provider = dynamic_cast<ProjectTreeDataProvider*>(grid.fProvider);
  editProjectGridColumns(grid, MainForm, provider ? provider->storage() : nullptr);
}

bool ProgramSideDialogs::saveDocumentTemplate(TaskDocument* document, Views::DocTemplateAnswer& answer) {
  if (!TemplatePrejectForm) return fUnattended.saveDocumentTemplate(document, answer);
  TemplatePrejectForm->NameEdit->setText(QString::fromStdString(answer.name));
  if (TemplatePrejectForm->executeSave(TemplateFolders::kDocumentTemplates) != Ui::ModalResult::Ok) return false;
  answer.name = TemplatePrejectForm->NameEdit->text().toStdString();
  answer.folder = TemplatePrejectForm->selectedFolder();
  answer.replaced = TemplatePrejectForm->templatesToReplace();
  return answer.folder != nullptr;
}

namespace {

// The switches and name the dialog leaves for its caller.
void readChoice(const TTemplatePrejectForm& form, Views::TemplateChoice& choice) {
  choice.name = form.NameEdit->text().toStdString();
  choice.includeDocuments = form.IncDocCB->isChecked();
  choice.includeLinks = form.IncLinkCB->isChecked();
  choice.includeAssignments = form.IncAssCB->isChecked();
  choice.asIndividuals = form.IndivRB->isChecked();
  choice.groupsOnly = form.GroupRB->isChecked();
}

}  // namespace

bool ProgramTemplateDialogs::executeSave(Views::TemplateChoice& choice) {
  if (!TemplatePrejectForm) return fUnattended.executeSave(choice);
  TemplatePrejectForm->NameEdit->setText(QString::fromStdString(choice.name));
  if (TemplatePrejectForm->executeSave(TemplateFolders::kTaskTemplates) != Ui::ModalResult::Ok) return false;
  readChoice(*TemplatePrejectForm, choice);
  choice.folder = TemplatePrejectForm->selectedFolder();
  choice.replaced = TemplatePrejectForm->templatesToReplace();
  return true;
}

bool ProgramTemplateDialogs::executeInsert(Views::TemplateChoice& choice) {
  if (!TemplatePrejectForm) return fUnattended.executeInsert(choice);
  if (TemplatePrejectForm->setMode(TemplateFolders::kTaskTemplates) != Ui::ModalResult::Ok) return false;
  readChoice(*TemplatePrejectForm, choice);
  choice.selectedTemplate = dynamic_cast<TaskTreeNode*>(TemplatePrejectForm->selectedTemplate());
  return true;
}

ProgramTemplateDialogs& programTemplateDialogs() {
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
  TaskDocumentsForm->chooseTemplate = [](TTaskDocumentsForm::TemplatePick& pick) {
    if (!TemplatePrejectForm ||
        TemplatePrejectForm->setMode(TemplateFolders::kDocumentTemplates) != Ui::ModalResult::Ok)
      return false;
    pick.document = dynamic_cast<const DocTemplate*>(TemplatePrejectForm->selectedTemplate());
    pick.name = TemplatePrejectForm->NameEdit->text().toStdString();
    return pick.document != nullptr;
  };
  TMainForm* frame = &main;
  mainWindowViewHooks().createDocViewForm = [frame](InProjCheckoutable* object, bool readOnly) {
    auto* document = dynamic_cast<TaskDocument*>(object);
    if (!document) return;
    auto* window = new TDocViewForm(document, readOnly);
    frame->addChild(window);
    window->showForm();
  };
}
