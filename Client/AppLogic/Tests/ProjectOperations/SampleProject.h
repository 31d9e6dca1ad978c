// A project worth carrying around: two tasks with a link between them, a
// document, a to-do and an assignment of bob's, and bob's access right.
#pragma once

#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "OperationsFixture.h"

namespace ProjectOperationsTest {

// Provides the smallest project with something of every kind that an export or a template has to
// keep, convert or drop.
class SampleProjectFixture : public OperationsFixture {
protected:
  void SetUp() override {
    OperationsFixture::SetUp();
    inBlock([&] {
      p = project("Apollo");
      localProjects()->addProject(p);
      a = addTask(p->taskTreeRoot(), "A");
      b = addTask(p->taskTreeRoot(), "B");
      // Makes A the predecessor of B, at position 0 of B's list, so B can start when A has ended.
      TaskLinks::insertPredecessorAt(b, 0, a, TaskLink::EndToStart, LinkLag());
      auto* todo = new (storage.get()) TodoElem(bob, a, 0, admin);
      // The to-do names its task when it is constructed, but it still has to be added to bob.
      bob->addTodo(todo);
      a->createAssignment(bob, TaskAssignment::atWhenCompleted, admin);
      auto* brief = new (storage.get()) TaskDocument(a, "Brief", "Text", "doc.txt", 0);
      a->addDocument(brief);
      p->options()->setAccessRight(bob->getId(), 2);
    });
  }

  // A task may have no to-do list at all; that counts as 0, as an empty one does.
  static std::uint32_t todoEntries(TaskTreeNode* t) { return t->todoList() ? t->todoList()->size() : 0; }
  // Two things may be missing, the to-do list and the template list inside it, and each is checked
  // before use.
  static std::uint32_t templateAssignments(TaskTreeNode* t) {
    const TemplateAssignmentList* list = t->todoList() ? t->todoList()->templateAssignments() : nullptr;
    return list ? list->size() : 0;
  }
  static TaskTreeNode* task(Project* project, int index) { return project->taskTreeRoot()->subNode(index); }

  Project* p = nullptr;
  TaskTreeNode* a = nullptr;
  TaskTreeNode* b = nullptr;
};

}  // namespace ProjectOperationsTest
