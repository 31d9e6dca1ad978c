/*
 * Carries out small commands on the window's current task or document. Each fetches the current
 * item afresh and quietly does nothing when it is missing; those that change the model do so
 * inside a transaction block. Setting the EDC or a document state ends by redrawing the current
 * row and the chart. The two document-state tests look a state up in the project's model and hand
 * its settings, with the account's rights, to the shared rules.
 */
#include "SideCommands.h"

#include "AppHost.h"
#include "AppMessages.h"
#include "DbPlanPropagation.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTemplate.h"
#include "WindowUpdate.h"
#include "Messages.h"
#include "ProjectSideDialogs.h"
#include "SharedLists.h"
#include "TreeGrid.h"
#include "Ui/Shell.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

namespace {

// RFC 3986 unreserved characters stay; every other byte (UTF-8 included)
// becomes %XX, so "&", "?", "#" and "%" stay part of the subject.
std::string percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The bytes are read as unsigned: a UTF-8 byte above 127 taken as a negative char would make c
  // >> 4 index outside kHex.
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      // High half first, then low: "&" is 0x26, so it becomes %26.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string taskMailLink(const std::string& projectName, const std::string& taskName) {
  // Project "A" and task "B&C" give "mailto:?subject=A%20-%20B%26C"; the fixed part stays
  // unencoded, since the mail program has to read it as syntax.
  return "mailto:?subject=" + percentEncode(projectName + " - " + taskName);
}

SideCommands::SideCommands(ProjectWindowContext& window, ProjectSideDialogs& dialogs, TaskPrintPreview& printer,
                           const ProjectWindowServices& services)
    : fWindow(window), fDialogs(dialogs), fPrinter(printer), fServices(services) {}

void SideCommands::emailAboutTask() {
  TaskTreeNode* task = fWindow.currentTask();
  Project* project = task ? task->getProject() : nullptr;
  if (!task || !project) return;
  const std::string link = taskMailLink(project->name().c_str(), task->name().c_str());
  const bool opened = Ui::shell().open(link);
  VTRACE(1, "mail link for task %u handed to the shell: %s", unsigned(task->getId()), opened ? "taken" : "refused");
}

// Modes 0 and 1 write the to-do's EDC, from the dialog or from the planned end; mode 2 goes the
// other way and moves the planned end to the EDC already stored. Without a to-do list the dialog
// does not open.
void SideCommands::setEdc() {
  TaskTreeNode* task = fWindow.currentTask();
  TaskTodoList* todo = task ? task->todoList() : nullptr;
  if (!todo) return;
  EdcAnswer answer;
  answer.taskName = task->name().c_str();
  answer.edc = todo->edc();
  if (!fDialogs.setEdc(answer)) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    switch (answer.mode) {
      case 0: todo->setEstimatedCompletion(answer.edc); break;
      case 1: todo->setEstimatedCompletion(task->plannedEnd()); break;
      case 2: {
        const TaskStateDescr* state = task->getStateDescr();
        // A task with no state at all passes this test and may be moved.
        if (state && state->group() != TaskStateDescr::sgPlanning) {
          AppLogic::AppHost::current().message(257, AppLogic::appMessage(257), AppLogic::BoxKind::Warning,
                                               AppLogic::btOk);
          break;
        }
        PlanPropagation::setPlannedEnd(task, todo->edc(), false);
        break;
      }
      default: break;
    }
  });
  redrawCurrentRow();
}

bool SideCommands::canSelectDocState(std::int32_t tag) const {
  Project* project = fWindow.project();
  const DocStateModel* model = project ? project->docStateModel() : nullptr;
  // Tags are positions in the model: with three states 0 to 2 pass, and -1 is refused before the
  // unsigned comparison.
  if (!model || tag < 0 || std::uint32_t(tag) >= model->count()) return false;
  const DocStateDescr* state = model->at(std::uint32_t(tag));
  // The Views:: prefix reaches the free rule function, which the member of the same name would
  // otherwise hide.
  return state && Views::canSelectDocState(state->selectByManager(), state->selectByUser(), fServices.rights().docStateRights());
}

bool SideCommands::canChangeDocState() const {
  TaskDocument* document = fWindow.currentDocument();
  Project* project = fWindow.project();
  const DocStateModel* model = project ? project->docStateModel() : nullptr;
  if (!document || !model || document->stateIndex() >= model->count()) return false;
  const DocStateDescr* state = model->at(document->stateIndex());
  return state && Views::canChangeDocState(state->changeBy(), fServices.rights().docStateRights());
}

void SideCommands::docStateItemClick(std::int32_t tag) {
  TaskDocument* document = fWindow.currentDocument();
  if (!document || tag < 0) return;
  // The menu's enabling is not the only way here: the rules hold again.
  if (!canChangeDocState() || !canSelectDocState(tag)) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { document->setStateIndex(std::uint32_t(tag)); });
  redrawCurrentRow();
}

void SideCommands::printTask() {
  TaskTreeNode* task = fWindow.currentTask();
  if (!task) return;
  fPrinter.printTask(Texts::getMessage(136) + " - " + task->name().c_str(), task);
}

void SideCommands::saveDocumentAsTemplate() {
  TaskDocument* document = fWindow.currentDocument();
  if (!document) return;
  DocTemplateAnswer answer;
  answer.name = document->name().c_str();
  // An accepted dialog without a list or folder has no target and ends here too.
  if (!fDialogs.saveDocumentTemplate(document, answer) || (!answer.list && !answer.folder)) return;
  DocTemplateList* list = answer.list;
  SyncObjectFolder* folder = answer.folder;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // A folder wins when both are given; the template is created in the storage and group of
    // whichever target takes it.
    Vexil::Sync::SyncObject* target = folder ? static_cast<Vexil::Sync::SyncObject*>(folder) : list;
    auto* t = new (target->storage()) DocTemplate(target->groupId(), answer.name.c_str(),
                                                  document->typeName().c_str(), document->fileName().c_str(),
                                                  document->isFileDocument(), document->getContentBlob());
    if (folder) {
      // Replaced templates leave before the new one is appended; the list branch does not look at
      // answer.replaced.
      for (Vexil::Sync::SyncObject* old : answer.replaced) folder->remove(old, true);
      folder->append(t, true);
    } else {
      list->append(t, true);
    }
  });
}

void SideCommands::redrawCurrentRow() {
  TreeGrid& grid = fWindow.grid();
  if (grid.row() >= 1) grid.invalidateRow(grid.row());
  refreshChart(fWindow);
}

}  // namespace Views
