// The task fields the tests reach as an older program wrote them.
#pragma once

#include "DbTask.h"

struct TaskLayout {
  static Vexil::Odb::OdbObjPtr<TaskTreeNodeExtra, 1>& extra(TaskTreeNode* t) { return t->fExtra; }
  static Vexil::Odb::OdbObjPtrVectorBase& documents(TaskTreeNode* t) { return t->fDocuments; }
  static Vexil::Odb::OdbObjPtrVectorBase& predecessors(TaskTreeNode* t) { return t->fPredecessors; }
  static Vexil::Odb::OdbObjPtrVectorBase& successors(TaskTreeNode* t) { return t->fSuccessors; }
};
