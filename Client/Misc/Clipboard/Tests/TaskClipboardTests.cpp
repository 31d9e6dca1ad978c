// The task clipboard over the sample project: what a paste copies, where it
// goes, and the cases in which it silently does nothing.
#include <gtest/gtest.h>

#include <memory>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "DbTaskLink.h"
#include "MdiApp.h"
#include "TaskClipboard.h"
#include "TaskCopyParams.h"
#include "Tests/Support/TempDir.h"

namespace AppLogicTest {
namespace {

using Vexil::DateTime::GDateTime;

const GDateTime kStart(2024, 3, 4, 8, 0, 0, 0);

// Swaps the two rights services of the shared clipboard for a map and a list held by the fixture,
// so that each test decides who may read or write and can see which copies had their rights worked
// out. The clipboard is one object for the whole process, hence the reset both before and after a
// test.
class Clipboard : public SampleProjectTest {
protected:
  void SetUp() override {
    SampleProjectTest::SetUp();
    inBlock([&] { widen(p); });
    clipboard.reset();
    addStandInClasses();
    clipboard.services().accessOf = [this](Vexil::Odb::OdbObject* o) {
      auto it = rights.find(o->getId());
      // An unlisted object gets 2, which passes both the source check and the write check of a
      // paste.
      return it == rights.end() ? 2u : it->second;
    };
    clipboard.services().addNodeRights = [this](TaskTreeNode* t) { rightsAdded.push_back(t->getId()); };
  }
  void TearDown() override {
    clipboard.reset();
    // The installed lambdas capture this fixture, so they must go before it does.
    clipboard.services() = {};
    SampleProjectTest::TearDown();
  }
  // The stand-ins of accounts and right lists travel as the real classes do.
  static void addStandInClasses() {
    TaskCopyClasses& classes = taskCopyClasses();
    const std::uint16_t account = TaskTest::FakeAccount::classDescriptor.classId();
    const std::uint16_t rightList = TaskTest::FakeRightList::classDescriptor.classId();
    // SetUp runs for each test but the class table lasts for the process; without this check the
    // ids would pile up. Looking for the account is enough, as the two ids are added together.
    if (std::find(classes.kept.begin(), classes.kept.end(), account) == classes.kept.end()) {
      classes.kept.push_back(account);
      classes.notCopied.push_back(rightList);
    }
  }
  // Wide enough that no copy asks to move the project's dates.
  static void widen(Project* project) { project->options()->setFinishDate(GDateTime(2100, 1, 1)); }
  // The parent needs at least one sub-task, otherwise the index would be -1.
  static TaskTreeNode* last(TaskTreeNode* parent) { return parent->subNode(parent->subNodeCount() - 1); }
  static std::string name(const InProjCheckoutable* o) { return o->name().c_str(); }
  static std::vector<std::string> childNames(const TaskTreeNode* t) {
    std::vector<std::string> names;
    for (int i = 0; i < t->subNodeCount(); ++i) names.push_back(name(t->subNode(i)));
    return names;
  }
  // Appends an end-to-start link after the predecessors that `to` already has.
  void link(TaskTreeNode* from, TaskTreeNode* to) {
    inBlock([&] { TaskLinks::insertPredecessorAt(to, to->predecessorCount(), from, TaskLink::EndToStart, LinkLag()); });
  }

  TaskClipboard& clipboard = TaskClipboard::instance();
  std::map<std::uint32_t, std::uint32_t> rights;  // object id -> right; 2 when unlisted
  std::vector<std::uint32_t> rightsAdded;
};

TEST_F(Clipboard, PasteOntoItselfOrASubTaskCopiesTheSubtreeAsItWas) {
  clipboard.copy(a);
  EXPECT_FALSE(clipboard.isCut());
  clipboard.paste(a);
  // A starts with three sub-tasks, so the copy is the fourth.
  ASSERT_EQ(a->subNodeCount(), 4);
  TaskTreeNode* copy = last(a);
  EXPECT_NE(copy, a);
  EXPECT_EQ(name(copy), "A");
  EXPECT_EQ(childNames(copy), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(copy->getProject(), p);
  // One call for the top of the copied subtree, none for its sub-tasks.
  EXPECT_EQ(rightsAdded, std::vector<std::uint32_t>{copy->getId()});
  // Its document comes along, the to-do does not.
  ASSERT_EQ(copy->documentCount(), 1u);
  EXPECT_EQ(name(copy->document(0)), "Brief");
  EXPECT_NE(copy->document(0), brief);
  EXPECT_EQ(static_cast<TaskDocument*>(copy->document(0))->task(), copy);
  EXPECT_EQ(copy->todoList()->size(), 0u);
  EXPECT_EQ(a->todoList()->size(), 1u);

  // The clipboard still holds A, and A1 lies inside it. A now has four sub-tasks, the last being
  // the first copy, so the new copy has those four and must not contain itself.
  clipboard.paste(a1);
  ASSERT_EQ(a1->subNodeCount(), 1);
  EXPECT_EQ(childNames(a1->subNode(0)), (std::vector<std::string>{"A1", "A2", "A3", "A"}))
      << "the copy of A as it was after the first paste, without itself";
}

// B1 is planned for 8 April and the project starts on 4 March. Its copy at the top level begins on
// 4 March, while the original keeps its dates.
TEST_F(Clipboard, PasteOntoTheRootMakesATopLevelTaskAtTheProjectsStart) {
  const GDateTime start = kStart;
  inBlock([&] {
    p->options()->setStartDate(start);
    b1->setPlannedDates(GDateTime(2024, 4, 8, 8, 0, 0, 0), GDateTime(2024, 4, 9, 17, 0, 0, 0));
  });
  clipboard.copy(b1);
  clipboard.paste(p->taskTreeRoot());
  ASSERT_EQ(p->taskTreeRoot()->subNodeCount(), 3);
  TaskTreeNode* copy = last(p->taskTreeRoot());
  EXPECT_EQ(name(copy), "B1");
  EXPECT_EQ(copy->parent(), p->taskTreeRoot());
  EXPECT_EQ(copy->plannedStart(), start);
  EXPECT_EQ(b1->plannedStart(), GDateTime(2024, 4, 8, 8, 0, 0, 0));
}

TEST_F(Clipboard, IntoAnotherProjectItTakesThatProjectAndOnlyTheLinksInside) {
  Project* q = nullptr;
  TaskTreeNode* qa = nullptr;
  inBlock([&] {
    q = project("Gemini");
    widen(q);
    qa = addTask(q->taskTreeRoot(), "QA");
  });
  // The three links cover the three cases: A1 to A2 lies wholly inside the copied subtree, B1 to
  // A1 comes into it and A3 to B leads out of it. Only the first may appear among the copies.
  link(a1, a2);
  link(b1, a1);
  link(a3, b);
  clipboard.copy(a);
  clipboard.paste(qa);
  ASSERT_EQ(qa->subNodeCount(), 1);
  TaskTreeNode* copy = qa->subNode(0);
  EXPECT_EQ(copy->getProject(), q);
  EXPECT_EQ(copy->groupId(), qa->groupId());
  TaskTreeNode* c1 = copy->subNode(0);
  TaskTreeNode* c2 = copy->subNode(1);
  TaskTreeNode* c3 = copy->subNode(2);
  EXPECT_EQ(c1->getProject(), q);
  ASSERT_EQ(c2->predecessorCount(), 1u);
  // The copied link must join the two copies, not lead back to the original A1.
  EXPECT_EQ(TaskLinks::predecessorLink(c2, 0)->fromTask(), c1);
  EXPECT_EQ(c1->predecessorCount(), 0u) << "B1 is outside the copy";
  EXPECT_EQ(c1->successorCount(), 1u);
  EXPECT_EQ(c3->successorCount(), 0u) << "B is outside the copy";
  // The originals keep all of theirs.
  EXPECT_EQ(a1->predecessorCount(), 1u);
  EXPECT_EQ(a3->successorCount(), 1u);
  EXPECT_EQ(b->predecessorCount(), 1u);
}

// A's three sub-tasks and two copies make five, so the copies sit at indexes 3 and 4. Renaming one
// of them shows that neither the other copy nor the source shares its data.
TEST_F(Clipboard, PastingTwiceGivesTwoIndependentCopies) {
  clipboard.copy(b);
  clipboard.paste(a);
  clipboard.paste(a);
  ASSERT_EQ(a->subNodeCount(), 5);
  TaskTreeNode* first = a->subNode(3);
  TaskTreeNode* second = a->subNode(4);
  EXPECT_NE(first->subNode(0), second->subNode(0));
  inBlock([&] { first->setName("B copy"); });
  EXPECT_EQ(name(second), "B");
  EXPECT_EQ(name(b), "B");
  EXPECT_EQ(clipboard.objectId(), b->getId()) << "a paste leaves the clipboard as it was";
}

// A copy is numbered among its new siblings as a new sub-task is; its own
// sub-tasks keep their numbers.
TEST_F(Clipboard, EachPastedCopyGetsANumberAmongItsNewSiblings) {
  clipboard.copy(a2);
  // Three copies of A2 become 1.4 to 1.6 after the existing 1.1 to 1.3, and the copy of B then
  // becomes 1.7.
  for (int i = 0; i < 3; ++i) clipboard.paste(a);
  clipboard.copy(b);
  clipboard.paste(a);
  std::vector<std::string> numbers;
  for (int i = 0; i < a->subNodeCount(); ++i) numbers.push_back(a->subNode(i)->getFullPbsCode());
  EXPECT_EQ(numbers, (std::vector<std::string>{"1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7"}));
  // B1 was the first sub-task of B and stays number 1 under the new parent, which gives 1.7.1.
  EXPECT_EQ(last(a)->subNode(0)->getFullPbsCode(), "1.7.1");
  EXPECT_EQ(a2->getFullPbsCode(), "1.2");
}

TEST_F(Clipboard, ADocumentGoesAfterTheTargetsDocumentsAndNeverOntoTheRoot) {
  clipboard.copy(brief);
  clipboard.paste(b);
  ASSERT_EQ(b->documentCount(), 2u);
  EXPECT_EQ(b->document(0), plan);
  auto* copy = static_cast<TaskDocument*>(b->document(1));
  EXPECT_EQ(name(copy), "Brief");
  EXPECT_NE(copy, brief);
  EXPECT_EQ(copy->task(), b);
  EXPECT_NE(copy->groupId(), b->groupId()) << "a pasted document has a group of its own";
  EXPECT_NE(copy->groupId(), brief->groupId());
  EXPECT_EQ(brief->task(), a);
  EXPECT_EQ(a->documentCount(), 1u);

  // An unchanged object count shows that the refused paste created nothing, not even the group a
  // pasted document would get, because the checks come before the block.
  const std::uint32_t objects = objectCount();
  clipboard.paste(p->taskTreeRoot());
  EXPECT_EQ(p->taskTreeRoot()->documentCount(), 0u);
  EXPECT_EQ(objectCount(), objects);
  // A document row is no target either.
  clipboard.paste(plan);
  EXPECT_EQ(objectCount(), objects);
}

TEST_F(Clipboard, CutThenPasteLeavesTheOriginalAndAddsACopy) {
  clipboard.cut(a3);
  EXPECT_TRUE(clipboard.isCut());
  clipboard.paste(b);
  // A3 is still among the sub-tasks of A after the cut and the paste.
  EXPECT_EQ(childNames(a), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(childNames(b), (std::vector<std::string>{"B1", "A3"}));
  EXPECT_NE(b->subNode(1), a3);
  // Copying the same object again takes the cut mark away.
  clipboard.copy(a3);
  EXPECT_FALSE(clipboard.isCut());
}

// Each case arranges one reason for a refusal and then pastes onto A3, which must gain neither a
// sub-task nor a document. Rights that a case does not list stay at 2, so only the arranged reason
// can stop the paste.
TEST_F(Clipboard, NothingHappensWithoutSomethingToPasteOrWithoutTheRights) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"an empty clipboard", [] {}},
      {"the root copied", [&] { clipboard.copy(p->taskTreeRoot()); }},
      {"the source deleted",
       [&] {
         clipboard.copy(b1);
         // The clipboard keeps the id, but the lookup at paste time no longer finds the object.
         inBlock([&] { b1->deleteThis(); });
       }},
      {"no read access to the source",
       [&] {
         clipboard.copy(a1);
         rights[a1->getId()] = 0;
       }},
      {"a document whose task is unreadable",
       [&] {
         clipboard.copy(brief);
         // The right is taken from A, the document's task, and not from the document itself.
         rights[a->getId()] = 0;
       }},
      {"no write access to the target",
       [&] {
         clipboard.copy(a1);
         // 4 is larger than the write right of 2 and is still refused, since the target's right is
         // compared for equality.
         rights[a3->getId()] = 4;
       }},
  };
  for (const Case& c : cases) {
    // The reset matters for the root case: a refused copy keeps the earlier content, so an object
    // left from another case would be pasted.
    clipboard.reset();
    rights.clear();
    c.arrange();
    const std::uint32_t objects = objectCount();
    clipboard.paste(a3);
    EXPECT_EQ(a3->subNodeCount(), 0) << c.what;
    EXPECT_EQ(a3->documentCount(), 0u) << c.what;
    EXPECT_EQ(objectCount(), objects) << c.what;
  }
  clipboard.reset();
  clipboard.copy(p->taskTreeRoot());
  // Looks at the id itself, to show that the root was turned away when copied and not only when
  // pasted.
  EXPECT_EQ(clipboard.objectId(), 0u);
}

TEST_F(Clipboard, IsEmptyOnceTheProfileCloses) {
  clipboard.copy(a);
  ASSERT_EQ(clipboard.objectId(), a->getId());
  {
    // The inner scope ends the application and its temporary directory before the checks below
    // run.
    Vexil::Testing::TempDir data{"clipboardapp"};
    ASSERT_TRUE(data.ok());
    MdiApp app(data.root());
    app.closeProfile();
  }
  // Puts the fixture's own host in place again before the sample project is used further.
  ModelHost::install(&host);
  EXPECT_EQ(clipboard.objectId(), 0u);
  // With an id of 0 the paste returns at once, so B keeps its single sub-task.
  clipboard.paste(b);
  EXPECT_EQ(childNames(b), std::vector<std::string>{"B1"});
}

}  // namespace
}  // namespace AppLogicTest
