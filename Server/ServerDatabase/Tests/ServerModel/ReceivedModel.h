// Task trees as clients send them. The server stores objects that arrive
// already changed and has no current account, so its tree operations and
// setters that ask for a check-out fail; tests that need a tree in the
// master database put the pieces in place the way a received change leaves
// them.
#pragma once

#include <string>

#include "ProjectModel.h"

#include "DbTaskDocument.h"

namespace ServerModelTest {

struct ReceivedModel : TaskTreeNode {
  // The child linked below the parent, in the parent's group.
  static void attach(TaskTreeNode* parent, TaskTreeNode* child) {
    (parent->*(&ReceivedModel::fSubNodes)).append(child);
    child->*(&ReceivedModel::fParent) = parent;
    child->fixRootAndLevel();
    child->setGroupIdDeep(parent->groupId());
  }
  static void name(InProjCheckoutable* object, const char* text) { (object->*(&ReceivedModel::storeName))(text); }
  static void addDocument(TaskTreeNode* task, InProjCheckoutable* document) {
    (task->*(&ReceivedModel::fDocuments)).append(document);
  }
  // A revision as the client began it for a checked-out document.
  static DocRevision* addRevision(TaskDocument* document) {
    auto* revision = new (document->storage()) DocRevision(document, std::string());
    auto* revisions = reinterpret_cast<Vexil::Odb::OdbObjPtrVector<DocRevision>*>(
        reinterpret_cast<char*>(document) + TaskDocumentOffsets::revisions);
    revisions->append(revision);
    return revision;
  }
};

inline TaskTreeNode* receivedTask(TaskTreeNode* parent, const char* name) {
  auto* t = new (parent->storage()) TaskTreeNode();
  ReceivedModel::attach(parent, t);
  ReceivedModel::name(t, name);
  return t;
}

}  // namespace ServerModelTest
