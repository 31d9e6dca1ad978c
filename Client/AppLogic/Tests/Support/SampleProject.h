// The sample project of the tree provider tests, built in a client storage
// without a server, and a grid sink that records what a provider tells it.
//
//   P (top row)
//   |- A        to-do for bob, assignment of carol, document "Brief"
//   |  |- A1
//   |  |- A2    finish milestone
//   |  `- A3
//   `- B        document "Plan"
//      `- B1
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "HolderFields.h"
#include "PlanningFixture.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "ProjectTreeDataProvider.h"
#include "RegularDataProvider.h"

namespace AppLogicTest {

struct SinkCall {
  std::string what;  // "begin", "end", "changed"
  int kind;          // keepPicture, or the dataChanged kind
  std::uint32_t id;
  bool operator==(const SinkCall&) const = default;
};

class RecordingGridSink : public RegularDataProviderGrid {
public:
  void beginUpdate(bool keepPicture) override { calls.push_back({"begin", keepPicture, 0}); }
  void endUpdate(std::uint32_t selectId) override { calls.push_back({"end", 0, selectId}); }
  void dataChanged(int kind, std::uint32_t id) override { calls.push_back({"changed", kind, id}); }
  void setUseAltImages(bool on) override { useAltImages = on; }
  void setParentColor(Ui::Color color) override { parentColor = color; }
  Ui::Color leafColor() const override { return 0xF0F0F0; }
  std::vector<SinkCall> calls;
  bool useAltImages = false;
  Ui::Color parentColor = 0;
};

class SampleProjectTest : public PlanningFixture {
protected:
  void SetUp() override {
    PlanningFixture::SetUp();
    inBlock([&] { build(); });
  }
  void build() {
    bob = account("bob");
    carol = account("carol");
    p = project("Apollo");
    a = addTask(p->taskTreeRoot(), "A");
    a1 = addTask(a, "A1");
    a2 = addTask(a, "A2");
    a2->setEndMilestone(true);
    a3 = addTask(a, "A3");
    b = addTask(p->taskTreeRoot(), "B");
    b1 = addTask(b, "B1");
    todo = new (storage.get()) TodoElem(bob, a, 0, me);
    people.addTodo(bob, todo);
    assignment = a->createAssignment(carol, TaskAssignment::atWhenStarts, me);
    brief = addDocument(a, "Brief");
    plan = addDocument(b, "Plan");
  }
  TaskDocument* addDocument(TaskTreeNode* task, const char* name) {
    auto* d = new (storage.get()) TaskDocument(task, name, "Text", "doc.txt", 0);
    task->addDocument(d);
    return d;
  }
  static std::uint32_t id(const Vexil::Odb::OdbObject* o) { return o->getId(); }
  // Writes the check-out fields as the server's answer would.
  void setHolder(Vexil::Sync::SyncCheckoutable* o, std::uint32_t accountId) {
    inBlock([&] { AppLogicTest::writeHolderFields(o, accountId, me->getId()); });
  }
  // Nobody holds the object.
  void release(Vexil::Sync::SyncCheckoutable* o) { setHolder(o, 0); }
  // No session account here: every object is writable, as for a manager.
  static void grantAll(ProjectTreeDataProvider& provider) {
    provider.services().accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
  }

  TaskTest::FakeAccount* bob = nullptr;
  TaskTest::FakeAccount* carol = nullptr;
  Project* p = nullptr;
  TaskTreeNode *a = nullptr, *a1 = nullptr, *a2 = nullptr, *a3 = nullptr, *b = nullptr, *b1 = nullptr;
  TodoElem* todo = nullptr;
  TaskAssignment* assignment = nullptr;
  TaskDocument *brief = nullptr, *plan = nullptr;
};

}  // namespace AppLogicTest
