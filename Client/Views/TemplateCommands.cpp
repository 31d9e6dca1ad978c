#include "TemplateCommands.h"

#include "ProjectModel.h"
#include "DbTemplate.h"
#include "InProjCheckoutable.h"
#include "ProjectWindowContext.h"
#include "TaskCopyParams.h"
#include "TemplateDialogs.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncGroupId;

namespace Views {

TemplateCommands::TemplateCommands(ProjectWindowContext& window, ProjectWindowSteps& steps, TemplateDialogs& dialogs,
                                   std::function<void()> properties)
    : fWindow(window), fSteps(steps), fDialogs(dialogs), fProperties(std::move(properties)) {}

void TemplateCommands::saveAsTemplate() {
  VTRACE(1, "SaveAsTemplateActionExecute()");
  TaskTreeNode* task = fWindow.currentTask();
  Project* project = fWindow.project();
  if (!task || !project) return;
  TemplateChoice choice;
  choice.name = task->name().c_str();
  if (!fDialogs.executeSave(choice) || !choice.folder) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    OdbObject::DuplicateParams params;
    fillTaskCopyParams(params, choice.includeDocuments, choice.includeLinks);
    // The window's project, not whichever project window is active: the
    // template's objects belong with the task they were copied from.
    auto* group = new (project->storage()) SyncGroupId();
    DuplicateOptions& options = copyOptions(params);
    options.instantiate = 0;
    options.includeAssignments = choice.includeAssignments ? 1 : 0;
    // The byte means "as specific individuals": the other button of the pair.
    options.asIndividuals = choice.groupsOnly ? 0 : 1;
    options.targetGroupId = group->getId();
    auto* copy = dynamic_cast<TaskTreeNode*>(task->duplicateObjectSet(params, group, task->storage()));
    if (!copy) return;
    copy->checkoutInProject(InProjCheckoutable::currentAccountId(), 0, true);
    copy->setGroupId(choice.folder->groupId());
    for (Vexil::Sync::SyncObject* old : choice.replaced) choice.folder->remove(old, true);
    choice.folder->append(copy, true);
    copy->setName(choice.name.c_str());
  });
}

void TemplateCommands::scanTemplateAssignments(TaskTreeNode* node) {
  if (!node) return;
  if (TaskTodoList* todos = node->todoList())
    if (TemplateAssignmentList* templates = todos->templateAssignments())
      if (templates->size() > 0) fTemplateHasAssignments = 1;
  for (int i = 0; i < node->subNodeCount(); ++i) scanTemplateAssignments(node->subNode(i));
}

void TemplateCommands::insertFromTemplate() {
  VTRACE(1, "InsertFromTemplateActionExecute()");
  TaskTreeNode* current = fWindow.currentTask();
  Project* project = fWindow.project();
  if (!current || !project) return;
  TemplateChoice choice;
  if (!fDialogs.executeInsert(choice)) return;
  TaskTreeNode* templateTop = choice.selectedTemplate;
  if (!templateTop) {
    fSteps.insertTask(current, -1, nullptr);
    return;
  }
  fTemplateHasAssignments = 0;
  scanTemplateAssignments(templateTop);
  if (choice.includeAssignments && fTemplateHasAssignments && !fDialogs.executeAssignments(templateTop)) return;
  // Checked out before the block: a rollback inside it cannot undo the
  // server's lock, so the two would disagree. When nothing is inserted the
  // check-out goes back.
  const bool held = current->isCheckedOutByCurrentAccount();
  if (!fSteps.checkOutForChange(current, false, true, true)) return;

  TaskTreeNode* copy = nullptr;
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      copy = nullptr;
      OdbObject::DuplicateParams params;
      fillTaskCopyParams(params, choice.includeDocuments, choice.includeLinks);
      DuplicateOptions& options = copyOptions(params);
      options.instantiate = 1;
      options.includeAssignments = choice.includeAssignments ? 1 : 0;
      options.asIndividuals = choice.asIndividuals ? 1 : 0;
      options.targetProjectId = project->getId();
      Vexil::Odb::OdbStorage* store = current->storage();
      auto* group = dynamic_cast<SyncGroupId*>(store->findObject(current->groupId()));
      auto* made = dynamic_cast<TaskTreeNode*>(templateTop->duplicateObjectSet(params, group));
      if (!made) return;
      fSteps.insertTask(current, -1, made);
      // In ascending source ids: the order the account questions come in.
      for (const auto& pair : params.idMap) {
        auto* source = dynamic_cast<TaskTodoList*>(store->findObject(pair.key));
        auto* target = source ? dynamic_cast<TaskTodoList*>(store->findObject(pair.value)) : nullptr;
        if (target) target->instantiateTemplate(source, params.context);
      }
      made->setName(choice.name.c_str());
      copy = made;
    });
  } catch (const UserAbort&) {
    // No account for an assignment, or the user stopped: all rolled back.
    copy = nullptr;
  } catch (...) {
    if (!held) fSteps.giveBack(current);
    throw;
  }
  if (!copy) {
    if (!held) fSteps.giveBack(current);
    return;
  }
  fWindow.grid().selectId(copy->getId());
  fWindow.setCurrentTask(copy);
  if (fProperties) fProperties();
}

}  // namespace Views
