/*
 * Holds one task or document as an object id together with the storage it came from, and turns
 * that into a duplicate under a target task. Copying and cutting share one path and differ only in
 * a mark. A paste resolves the id anew and runs its checks before it opens a transaction block,
 * then duplicates and attaches inside that block. Pasting does not change what is remembered, so
 * the same object can be pasted again.
 */
#include "TaskClipboard.h"

#include "ProjectModel.h"
#include "AccessRights.h"
#include "DbTaskDocument.h"
#include "TaskCopyParams.h"
#include "_OdbStorage.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncMembers.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncClientTransactMngr;

namespace {

bool isTreeRoot(const TaskTreeNode* node) { return dynamic_cast<const TaskTreeRoot*>(node) != nullptr; }

// The task whose rights cover the object: the task itself or a document's task.
TaskTreeNode* rightsHolder(InProjCheckoutable* object) {
  if (auto* task = dynamic_cast<TaskTreeNode*>(object)) return task;
  if (auto* document = dynamic_cast<TaskDocument*>(object)) return document->task();
  return nullptr;
}

}  // namespace

TaskClipboard& TaskClipboard::instance() {
  static TaskClipboard clipboard;
  return clipboard;
}

// The fields are written only after both refusals, so a refused object leaves the earlier content
// and cut mark in place.
void TaskClipboard::remember(InProjCheckoutable* object, bool cut) {
  auto* task = dynamic_cast<TaskTreeNode*>(object);
  if (!object || (!task && !dynamic_cast<TaskDocument*>(object))) return;
  // A copy of the root under a task would be a second root inside a tree.
  if (task && isTreeRoot(task)) return;
  fObjectId = object->getId();
  fCut = cut ? 1 : 0;
  fStorageToken = object->storage();
}

void TaskClipboard::copy(InProjCheckoutable* object) {
  VTRACE(1, "Clipboard::copy(%u)", unsigned(object ? object->getId() : 0));
  remember(object, false);
}

void TaskClipboard::cut(InProjCheckoutable* object) {
  VTRACE(1, "Clipboard::cut(%u)", unsigned(object ? object->getId() : 0));
  remember(object, true);
}

void TaskClipboard::reset() {
  fObjectId = 0;
  fCut = 0;
  fStorageToken = nullptr;
}

std::uint32_t TaskClipboard::accessOf(OdbObject* object) {
  if (fServices.accessOf) return fServices.accessOf(object);
  return AppLogic::AccessRights::instance().getAccess(object);
}

void TaskClipboard::paste(InProjCheckoutable* targetObject) {
  VTRACE(1, "Clipboard::paste(%u)", unsigned(targetObject ? targetObject->getId() : 0));
  if (fObjectId == 0 || !targetObject) return;
  auto* target = dynamic_cast<TaskTreeNode*>(targetObject);
  if (!target) return;
  Vexil::Odb::OdbStorage* store = target->storage();
  // An id has meaning only within its own storage, so a target from another one ends the paste
  // before the lookup.
  if (!store || store != fStorageToken) return;
  auto* source = dynamic_cast<InProjCheckoutable*>(store->findObject(fObjectId));
  auto* sourceTask = dynamic_cast<TaskTreeNode*>(source);
  auto* sourceDocument = dynamic_cast<TaskDocument*>(source);
  if (!sourceTask && !sourceDocument) return;
  if (sourceTask && isTreeRoot(sourceTask)) return;
  if (sourceDocument && isTreeRoot(target)) return;
  TaskTreeNode* sourceHolder = rightsHolder(source);
  // A document without a task has no rights holder and stops here. The source needs any right from
  // 1 up, whereas the target below needs exactly oarWrite, so a larger value does not pass there.
  if (!sourceHolder || accessOf(sourceHolder) < 1) return;
  if (accessOf(target) != AppLogic::AccessRights::oarWrite) return;

  // Read before the block opens, since inside it a transaction is running in either case.
  const bool outermost = !SyncClientTransactMngr::instance().isInTransaction();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    OdbObject::DuplicateParams params;
    fillTaskCopyParams(params, true, true);
    DuplicateOptions& options = copyOptions(params);
    options.instantiate = 1;
    options.includeAssignments = 1;
    options.asIndividuals = 1;
    Project* project = target->getProject();
    options.targetProjectId = project ? project->getId() : 0;
    std::uint32_t group = target->groupId();
    // A pasted task joins the target's group, while a document gets a newly created group object.
    // Its id is then looked up like the other, so both cases hand duplicateObjectSet a group found
    // in the store.
    if (sourceDocument) group = (new (store) Vexil::Sync::SyncGroupId())->getId();
    options.targetGroupId = group;
    auto* groupObject = dynamic_cast<Vexil::Sync::SyncGroupId*>(store->findObject(group));
    Vexil::Sync::SyncObject* copy = source->duplicateObjectSet(params, groupObject);
    if (auto* task = dynamic_cast<TaskTreeNode*>(copy)) {
      target->addSubNode(task);
      // The rights are worked out after addSubNode, when the copy already has its place under the
      // target.
      if (fServices.addNodeRights)
        fServices.addNodeRights(task);
      else
        AppLogic::AccessRights::instance().addNodeRights(task);
    } else if (auto* document = dynamic_cast<TaskDocument*>(copy)) {
      target->addDocument(document);
      document->setTask(target);
    }
    // Fired last, with the copy attached, and only when no caller had a transaction open.
    if (outermost) SyncClientTransactMngr::instance().fireSyncEvent(2);
  });
}
