/*
 * Works out which right an account had on a project or task before the current put. note() copies
 * the links and entries of named stored objects into maps by id; the lookups prefer these copies
 * and fall back to the live object where nothing was noted. A task's right is sought from task to
 * extra to list to entry, then up its parents, and at a root in the project's options. The order
 * is clear(), then note() before any image is read, then the questions, because rights already
 * worked out are kept and note() does not drop them.
 */
#include "RightsBefore.h"

#include "DbAccessRight.h"
#include "DbProject.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "ProjectRights.h"
#include "RightsRead.h"
#include "_OdbStorage.h"

namespace TolmServer {

using Vexil::Sync::SyncObject;
using Field = RightsRead::Field;

namespace {

// Ends the walk in taskRight even when parent links form a ring; a walk cut off here leaves
// oarNoEntry.
constexpr int kMaxRightsDepth = 4096;

// 0 stands for no object. Kept in a map it still counts as noted, so a task that had no parent is
// not judged by the one its image brings.
std::uint32_t listedIdOf(const Vexil::Odb::OdbObject* object) { return object ? object->getId() : 0; }

}  // namespace

void RightsBefore::clear() {
  fStored.clear();
  fNew.clear();
  fParent.clear();
  fExtra.clear();
  fListOf.clear();
  fOptionsOf.clear();
  fEntries.clear();
  fTaskRights.clear();
}

void RightsBefore::note(SyncObject* stored) {
  fStored[stored->getId()] = true;
  if (auto* task = dynamic_cast<TaskTreeNode*>(stored)) {
    fParent[task->getId()] = listedIdOf(task->parent());
    fExtra[task->getId()] = listedIdOf(task->getExtra());
  } else if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(stored)) {
    fListOf[extra->getId()] = listedIdOf(extra->accessRights());
  } else if (auto* options = dynamic_cast<ProjectOptions*>(stored)) {
    fListOf[options->getId()] = listedIdOf(options->accessRights());
  } else if (auto* project = dynamic_cast<Project*>(stored)) {
    fOptionsOf[project->getId()] = listedIdOf(project->options());
  } else if (auto* list = dynamic_cast<AccessRightList*>(stored)) {
    // Indexing makes the map entry even for an empty list, so entries() finds it noted as empty
    // and does not read what the put adds. Pairs are appended, so a list is to be noted once
    // between two clears.
    auto& entries = fEntries[list->getId()];
    for (std::uint32_t i = 0; i < list->getCount(); ++i) {
      std::uint32_t account = 0, right = 0;
      list->getAt(i, account, right);
      entries.emplace_back(account, right);
    }
  }
}

template <class T>
T* RightsBefore::objectOf(Vexil::Odb::OdbStorage& storage, std::uint32_t id) const {
  // Asked before findObject, so an id that is no longer allocated gives null without a lookup. An
  // object of another kind gives null too, through the cast.
  if (id == 0 || storage.checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) return nullptr;
  return dynamic_cast<T*>(storage.findObject(id));
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> RightsBefore::entries(SyncObject* list) const {
  if (!list) return {};
  auto noted = fEntries.find(list->getId());
  if (noted != fEntries.end()) return noted->second;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> now;
  auto* rights = dynamic_cast<AccessRightList*>(list);
  for (std::uint32_t i = 0; rights && i < rights->getCount(); ++i) {
    std::uint32_t account = 0, right = 0;
    rights->getAt(i, account, right);
    now.emplace_back(account, right);
  }
  return now;
}

std::uint32_t RightsBefore::listBefore(const SyncObject* holder) const {
  if (!holder) return 0;
  if (auto noted = fListOf.find(holder->getId()); noted != fListOf.end()) return noted->second;
  if (auto* extra = dynamic_cast<const TaskTreeNodeExtra*>(holder)) return listedIdOf(extra->accessRights());
  if (auto* options = dynamic_cast<const ProjectOptions*>(holder)) return listedIdOf(options->accessRights());
  return 0;
}

TaskTreeNode* RightsBefore::parentBefore(Vexil::Odb::OdbStorage& storage, const TaskTreeNode* task) const {
  if (!task) return nullptr;
  auto noted = fParent.find(task->getId());
  // A noted id of 0, or of an object since freed, gives null, not the parent the task has now.
  return noted != fParent.end() ? objectOf<TaskTreeNode>(storage, noted->second) : task->parent();
}

std::uint32_t RightsBefore::listRight(Vexil::Odb::OdbStorage& storage, std::uint32_t listId,
                                      std::uint32_t accountId) const {
  // A list that came with the put gave nobody a right before it.
  auto* list = isNew(listId) ? nullptr : objectOf<AccessRightList>(storage, listId);
  if (!list) return ProjectRights::oarNoEntry;
  std::uint32_t found = ProjectRights::oarNoEntry;
  for (const auto& [account, right] : entries(list))
    if (account == accountId) {
      found = right;
      break;
    }
  // A missing entry is noted as well, so that one added by another commit meanwhile is noticed.
  if (fRead) fRead->note(listId, Field::entry, accountId, found);
  return found;
}

std::uint32_t RightsBefore::projectRight(Vexil::Odb::OdbStorage& storage, const Project* project,
                                         std::uint32_t accountId) const {
  if (!project) return ProjectRights::oarNoEntry;
  if (isNew(project->getId())) return ProjectRights::oarWrite;
  if (!project->isOnServer()) return ProjectRights::oarWrite;
  auto options = fOptionsOf.find(project->getId());
  std::uint32_t optionsId = 0;
  if (options != fOptionsOf.end()) {
    optionsId = options->second;
  } else {
    optionsId = listedIdOf(project->options());
    if (fRead) fRead->note(project->getId(), Field::optionsOf, 0, optionsId);
  }
  // A project without options has optionsId 0 here: no list is found, listId stays 0 and listRight
  // answers oarNoEntry.
  auto list = fListOf.find(optionsId);
  std::uint32_t listId = 0;
  if (list != fListOf.end()) {
    listId = list->second;
  } else if (auto* stored = objectOf<ProjectOptions>(storage, optionsId)) {
    listId = listedIdOf(stored->accessRights());
    if (fRead) fRead->note(optionsId, Field::listOf, 0, listId);
  }
  return listRight(storage, listId, accountId);
}

std::uint32_t RightsBefore::taskRight(Vexil::Odb::OdbStorage& storage, const TaskTreeNode* task,
                                      std::uint32_t accountId) const {
  // Up to the nearest task whose right is known or decided by an entry; the
  // tasks passed on the way take that right.
  std::vector<std::uint32_t> passed;
  std::uint32_t right = ProjectRights::oarNoEntry;
  const TaskTreeNode* node = task;
  for (int depth = 0; node && depth < kMaxRightsDepth; ++depth) {
    const std::uint32_t id = node->getId();
    // A right found here adds nothing to fRead; the walk that worked it out noted its reads.
    if (auto known = fTaskRights.find({accountId, id}); known != fTaskRights.end()) {
      right = known->second;
      break;
    }
    passed.push_back(id);
    auto extra = fExtra.find(id);
    std::uint32_t extraId = 0;
    if (extra != fExtra.end()) {
      extraId = extra->second;
    } else {
      extraId = listedIdOf(node->getExtra());
      if (fRead) fRead->note(id, Field::extraOf, 0, extraId);
    }
    auto list = fListOf.find(extraId);
    std::uint32_t listId = 0;
    if (list != fListOf.end()) {
      listId = list->second;
    } else if (auto* stored = objectOf<TaskTreeNodeExtra>(storage, extraId)) {
      listId = listedIdOf(stored->accessRights());
      if (fRead) fRead->note(extraId, Field::listOf, 0, listId);
    }
    right = listRight(storage, listId, accountId);
    // Any entry ends the walk, so one on a task outweighs those on the tasks above it.
    if (right != ProjectRights::oarNoEntry) break;
    if (auto* root = dynamic_cast<const TaskTreeRoot*>(node)) {
      right = projectRight(storage, root->getProject(), accountId);
      break;
    }
    auto parent = fParent.find(id);
    if (parent != fParent.end()) {
      node = objectOf<TaskTreeNode>(storage, parent->second);
    } else {
      node = node->parent();
      // node is already the parent here, while id still names the task. A task without a parent is
      // noted with 0, and the loop then ends with oarNoEntry.
      if (fRead) fRead->note(id, Field::parentOf, 0, listedIdOf(node));
    }
  }
  // With A under B under C and an entry of 3 on C alone, asking for A passes all three and keeps 3
  // for each; a later question about another child of B without an entry stops at B.
  for (std::uint32_t id : passed) fTaskRights.emplace(std::pair{accountId, id}, right);
  return right;
}

}  // namespace TolmServer
