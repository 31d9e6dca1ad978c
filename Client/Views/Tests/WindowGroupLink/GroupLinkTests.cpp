// The commands on marked rows (group check-in, check-out and removal), the
// link commands, and the assignment commands, over the sample project.
#include <gtest/gtest.h>

#include "../Support/ProjectWindowTest.h"
#include "AssignmentCommands.h"
#include "GroupCommands.h"
#include "LinkCommands.h"
#include "Messages.h"
#include "ProjectWindowActionStates.h"

namespace WindowTest {
namespace {

using AppLogic::Answer;

// The three command objects refer to the fixture's window and its task commands. They are
// therefore made after the base SetUp() and reset before the base TearDown() takes those away.
class GroupLink : public ProjectWindowTest {
protected:
  GroupLink() { showAssignments = true; }
  void SetUp() override {
    ProjectWindowTest::SetUp();
    host->behaviour = 0;  // a plan leaving the project's dates is asked about
    group = std::make_unique<Views::GroupCommands>(*window, *commands);
    links = std::make_unique<Views::LinkCommands>(*window, *commands);
    assignments = std::make_unique<Views::AssignmentCommands>(*window, *commands);
  }
  void TearDown() override {
    assignments.reset();
    links.reset();
    group.reset();
    ProjectWindowTest::TearDown();
  }
  // Lists only the links that lead to the task, as pairs of from and to. A link that starts at the
  // task shows up in the list of its successor.
  std::vector<std::pair<std::string, std::string>> linksOf(TaskTreeNode* t) {
    std::vector<std::pair<std::string, std::string>> v;
    for (std::uint32_t i = 0; i < t->predecessorCount(); ++i) {
      TaskLink* l = TaskLinks::predecessorLink(t, i);
      v.push_back({nameOf(l->fromTask()), nameOf(l->toTask())});
    }
    return v;
  }
  std::unique_ptr<Views::GroupCommands> group;
  std::unique_ptr<Views::LinkCommands> links;
  std::unique_ptr<Views::AssignmentCommands> assignments;
};

// Removing A takes A2 with it, so the command must not come to A2 a second time as a marked row of
// its own. The question still counts all three marked rows, and the document Plan goes from B,
// which stays.
TEST_F(GroupLink, RemovingATaskWithItsMarkedSubTaskDeletesItOnce) {
  window->mark(a);
  window->mark(a2);
  window->mark(plan);
  answer(Answer::Yes);
  answer(Answer::Yes);  // the model's own question about A's assignments
  group->groupDelete();
  ASSERT_EQ(host->messages, (std::vector<int>{6, 102}));
  EXPECT_EQ(host->texts[0], Texts::formatMessage(6, {"3"}));
  EXPECT_EQ(p->taskTreeRoot()->subNodeCount(), 1);
  EXPECT_EQ(p->taskTreeRoot()->subNode(0), b);
  EXPECT_EQ(b->documentCount(), 0u);
  EXPECT_EQ(window->markedCount(), 0) << "no row is marked afterwards";
  EXPECT_EQ(window->grid().updateLevel(), 0);
}

TEST_F(GroupLink, NoToTheQuestionRemovesNothing) {
  window->mark(a1);
  answer(Answer::No);
  group->groupDelete();
  EXPECT_EQ(a->subNodeCount(), 3);
}

// Removing a task changes its parent, so the parent must be held. Bob holds B and B1 is passed
// over, while A is the current account's and A3 goes. One refusal does not stop the rest, and a
// single Yes covers the group.
TEST_F(GroupLink, ATaskWhoseParentCannotBeCheckedOutStays) {
  holdBy(b, bob);
  window->mark(b1);
  window->mark(a3);
  answer(Answer::Yes);
  group->groupDelete();
  EXPECT_EQ(b->subNodeCount(), 1) << "B1 stays";
  EXPECT_EQ(a->subNodeCount(), 2) << "A3 went";
  EXPECT_TRUE(dialogs.holder.notices.empty()) << "silently";
  EXPECT_EQ(window->markedCount(), 0);
}

TEST_F(GroupLink, AMarkedToDoRowWithoutWriteAccessStays) {
  // The task A is made read-only, not the to-do itself, so the command has to look up the to-do's
  // task to find out.
  window->readOnlyObjects.insert(a);
  window->mark(todo);
  window->mark(b1);
  answer(Answer::Yes);
  group->groupDelete();
  // The count includes the to-do that will stay: the question comes before the rows are checked
  // one by one.
  EXPECT_EQ(host->texts[0], Texts::formatMessage(6, {"2"}));
  EXPECT_NE(find<TodoElem>(id(todo)), nullptr);
  EXPECT_EQ(b->subNodeCount(), 0);

  window->readOnlyObjects.clear();
  // The first run cleared the marks, so the to-do has to be marked again.
  window->mark(todo);
  answer(Answer::Yes);
  group->groupDelete();
  EXPECT_EQ(find<TodoElem>(id(todo)), nullptr) << "with write access it goes";
}

// A is not held, yet the recursive check-in goes below it and takes Brief, A1 and A3, passing over
// the released A2. The dialog comes up once for the whole group, under a group name and not the
// name of a row.
TEST_F(GroupLink, RecursiveGroupCheckInTakesWhatIHoldUnderAnUnheldTask) {
  release(a);
  release(a2);
  flags = ProfileOptions::kRecursiveCheckinCheckout | ProfileOptions::kShowCheckinDialog;
  window->mark(a);
  window->mark(todo);
  group->groupCheckIn();
  EXPECT_EQ(dialogs.in.shown, 1);
  EXPECT_EQ(dialogs.in.nameShown, "Objects Group.");
  EXPECT_TRUE(dialogs.in.recursiveShown);
  EXPECT_EQ(serverCalls, (std::vector<std::string>{"in Brief", "in A1", "in A3"}));
  EXPECT_EQ(window->currentTask(), a);
  EXPECT_EQ(window->markedCount(), 0);
}

// With the recursive option, B leads on to B1, which carol holds. It is left out without a notice,
// and the marked A1 and B are still taken.
TEST_F(GroupLink, GroupCheckOutPassesOverWhatOthersHold) {
  release(a1);
  release(b);
  holdBy(b1, carol);
  window->mark(a1);
  window->mark(b);
  flags = ProfileOptions::kRecursiveCheckinCheckout;
  group->groupCheckOut();
  EXPECT_EQ(dialogs.out.shown, 0);
  EXPECT_TRUE(a1->isCheckedOutByCurrentAccount());
  EXPECT_TRUE(b->isCheckedOutByCurrentAccount());
  EXPECT_FALSE(b1->isCheckedOutByCurrentAccount());
  EXPECT_TRUE(dialogs.holder.notices.empty());
  // The dialog object outlives the command, so the option must be switched off again although the
  // dialog was never shown.
  EXPECT_FALSE(dialogs.out.recursiveVisible) << "later commands run without the option";
}

// The first marked row is the anchor and becomes the predecessor. A stands above B in the tree, so
// taking the marks in row order would turn the link round.
TEST_F(GroupLink, CtrlClickingBThenAMakesBThePredecessor) {
  window->mark(b);
  window->mark(a);
  // The trailing blank is part of the item's text; without it no type would match and the dialog's
  // default would be used.
  dialogs.linker.chooseType = "Start To End ";
  links->link();
  ASSERT_EQ(dialogs.linker.shown, 1);
  EXPECT_EQ(dialogs.linker.labels, (std::vector<std::string>{"B", "A"}));
  ASSERT_EQ(linksOf(a), (std::vector<std::pair<std::string, std::string>>{{"B", "A"}}));
  EXPECT_EQ(TaskLinks::predecessorLink(a, 0)->linkType(), TaskLink::StartToEnd);
  // The operation controller is one shared instance. If "yes to all" stayed on, later commands
  // would check tasks out without asking.
  EXPECT_FALSE(AppLogic::OperationController::instance().checkoutYesToAll());
}

TEST_F(GroupLink, ASecondLinkAsksMessage103AndTheOppositeIsCircular) {
  host->behaviour = ProfileOptions::kNoOutOfProjectWarning;  // the plan may leave the project's dates
  inBlock([&] {
    // A lies a week before B, so a link from the end of B to the start of A pushes A beyond 15
    // March. The option above keeps that from raising a question of its own.
    a->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    b->setPlannedDates(GDateTime(2024, 3, 11, 8, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0));
  });
  window->mark(b);
  window->mark(a);
  links->link();
  EXPECT_EQ(TaskLinks::predecessorLink(a, 0)->linkType(), TaskLink::EndToStart) << "the dialog's default";
  // The marks outlast the first link, so the same pair is linked again. The second attempt brings
  // message 103 and leaves one link.
  links->link();
  EXPECT_EQ(host->messages, std::vector<int>{103});
  EXPECT_EQ(a->predecessorCount(), 1u);

  // The marks are cleared by hand so that the next mark() sets a new anchor. Otherwise B would
  // stay the anchor, and the link from B to A would be tried again instead of its opposite.
  window->grid().fMarks.assign(window->grid().fMarks.size(), TreeGrid::kNotMarked);
  window->mark(a);
  window->mark(b);
  // Written as a try block, not EXPECT_THROW, because the exception's text is compared as well.
  // Reaching the line after link() is itself a failure.
  try {
    links->link();
    ADD_FAILURE() << "a circular link was made";
  } catch (const TaskTreeNode::CircularLinkError& e) {
    EXPECT_EQ(std::string(e.message()), Texts::getMessage(62));
  }
  EXPECT_EQ(b->predecessorCount(), 0u);
}

TEST_F(GroupLink, ARefusedLinkGivesBackTheCheckOutsTakenForIt) {
  host->behaviour = ProfileOptions::kNoOutOfProjectWarning;
  inBlock([&] {
    a->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    b->setPlannedDates(GDateTime(2024, 3, 11, 8, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0));
  });
  window->mark(b);
  window->mark(a);
  links->link();
  ASSERT_EQ(a->predecessorCount(), 1u);
  // Both checked in since; the opposite link is circular.
  release(a);
  release(b);
  serverCalls.clear();
  // As above, a new anchor is needed to turn the link round, here from A to B.
  window->grid().fMarks.assign(window->grid().fMarks.size(), TreeGrid::kNotMarked);
  window->mark(a);
  window->mark(b);
  // One Yes for each of the two tasks: neither is held now, and a link needs both.
  answer(Answer::Yes);
  answer(Answer::Yes);
  EXPECT_THROW(links->link(), TaskTreeNode::CircularLinkError) << ::testing::PrintToString(host->messages);
  EXPECT_EQ(serverCalls, (std::vector<std::string>{"out B", "out A", "undo B", "undo A"}));
  // Neither task was held before the command, so neither may be held after the link is refused.
  EXPECT_FALSE(a->isCheckedOut());
  EXPECT_FALSE(b->isCheckedOut());
}

TEST_F(GroupLink, AMarkedDocumentStopsTheLink) {
  window->mark(b);
  // The first and last marks are tasks that could be linked; the document between them is enough
  // to stop the command before its dialog.
  window->mark(brief);
  window->mark(a);
  links->link();
  EXPECT_EQ(dialogs.linker.shown, 0);
  EXPECT_EQ(a->predecessorCount(), 0u);
}

TEST_F(GroupLink, UnlinkRemovesBothDirectionsAndNothingElse) {
  inBlock([&] {
    // The successor comes first and the predecessor second, so these are A1 to B1, B1 to A3 and A1
    // to A2. The last two each share one end with the pair that is unlinked and must survive.
    TaskLinks::addPredecessor(b1, a1, TaskLink::EndToStart, "0");
    TaskLinks::addPredecessor(a3, b1, TaskLink::EndToStart, "0");
    TaskLinks::addPredecessor(a2, a1, TaskLink::EndToStart, "0");
  });
  window->mark(a1);
  window->mark(a3);
  window->mark(b1);
  links->unlink();  // the first and the last marked rows: A1 and B1
  EXPECT_TRUE(linksOf(b1).empty());
  EXPECT_EQ(linksOf(a3), (std::vector<std::pair<std::string, std::string>>{{"B1", "A3"}}));
  EXPECT_EQ(linksOf(a2), (std::vector<std::pair<std::string, std::string>>{{"A1", "A2"}}));
}

TEST_F(GroupLink, RemoveAssignmentOnAToDoRowDeletesItWithWriteAccessOnly) {
  window->readOnlyObjects.insert(a);
  window->select(todo);
  // Refused for lack of write access before any question is put; the list of messages checked
  // further down would otherwise hold more than the one entry.
  assignments->removeAssignment();
  EXPECT_NE(find<TodoElem>(id(todo)), nullptr) << "refused";

  window->readOnlyObjects.clear();
  // Now write access is there but nobody holds A. The to-do belongs to A, so A has to be checked
  // out first, and No ends the command.
  release(a);
  answer(Answer::No);
  assignments->removeAssignment();
  EXPECT_EQ(host->messages, std::vector<int>{3});
  EXPECT_NE(find<TodoElem>(id(todo)), nullptr) << "the task was not checked out";

  answer(Answer::Yes);
  assignments->removeAssignment();
  EXPECT_EQ(find<TodoElem>(id(todo)), nullptr);
  EXPECT_EQ(window->grid().updateLevel(), 0);

  window->select(a1);
  assignments->removeAssignment();  // any other row is left alone
  EXPECT_EQ(a->subNodeCount(), 3);
}

TEST_F(GroupLink, AssignmentsFromAnAssignmentRowOpenItsTask) {
  // Selecting B1 first gives the window a current task other than the assignment's. The command
  // must then find A through the assignment and make it current.
  window->select(b1);
  window->select(assignment);
  ASSERT_EQ(window->currentTask(), b1) << "an assignment row leaves the current task";
  assignments->rowAssignments();
  EXPECT_EQ(dialogs.assignmentsForm.shownFor, a);
  EXPECT_EQ(window->currentTask(), a);
  EXPECT_EQ(dialogs.assignmentsForm.firstPage, 1);
  EXPECT_TRUE(dialogs.assignmentsForm.lastEditable);

  // With B read-only the dialog still opens, but it is told that nothing may be written.
  window->readOnlyObjects.insert(b);
  window->select(b);
  assignments->predecessors();
  EXPECT_EQ(dialogs.predecessorsForm.shownFor, b);
  EXPECT_FALSE(dialogs.predecessorsForm.lastWritable);
}

TEST_F(GroupLink, TheWindowsFactsForTheRulesComeFromItsRows) {
  window->select(plan);  // B: sub-task B1, then document Plan
  Views::WindowFacts f = Views::windowFacts(*window, {});
  EXPECT_EQ(f.rowKind, 1);
  EXPECT_TRUE(f.hasCurrentDocument);
  // The row above Plan is the task B1. A document cannot trade places with a task, so moving up is
  // disabled.
  EXPECT_FALSE(f.aboveIsSameClass);
  Views::ActionStates states;
  Views::updateActionStates(f, states);
  EXPECT_FALSE(states[Views::WindowAction::MoveUpAction].enabled);

  window->select(a1);
  window->mark(a);
  window->mark(b);
  window->mark(brief);
  // The facts are a snapshot, so they are taken again after the rows have been marked. Brief
  // counts among the three marked rows but not among the two tasks.
  f = Views::windowFacts(*window, {});
  EXPECT_EQ(f.markedRows, 3);
  EXPECT_EQ(f.markedTasks, 2);
  EXPECT_TRUE(f.belowRoot);
  EXPECT_EQ(Views::markedRowCount(*window), 3);
}

}  // namespace
}  // namespace WindowTest
