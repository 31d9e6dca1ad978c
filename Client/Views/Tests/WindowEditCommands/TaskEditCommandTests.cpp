// The task editing commands over the sample project: where new tasks go and
// how they are dated and named, removal, and check-out and check-in with
// their dialogs, questions and subtrees.
#include <gtest/gtest.h>

#include "../Support/ProjectWindowTest.h"
#include "Messages.h"
#include "WorkingTime.h"

namespace WindowTest {
namespace {

using AppLogic::Answer;

// The clock source is a plain function without access to the fixture, so the time it returns is
// kept at namespace scope.
GDateTime gToday;
GDateTime today() { return gToday; }

class TaskEdit : public ProjectWindowTest {
protected:
  // Set in the constructor because the base SetUp() runs later and should already find it. The
  // to-do and assignment rows are used below.
  TaskEdit() { showAssignments = true; }
  void SetUp() override {
    ProjectWindowTest::SetUp();
    host->behaviour = 0;  // a plan leaving the project's dates is asked about
    // A day without working time is chosen so that "today" and the first working time differ: new
    // top-level tasks are expected on Monday, 11 March.
    gToday = GDateTime(2024, 3, 9, 15, 30, 0, 0);  // a Saturday afternoon
    Vexil::DateTime::setNowSource(&today);
  }
  void TearDown() override {
    // The clock goes back first, so that neither the base TearDown() nor a later test reads
    // gToday.
    Vexil::DateTime::setNowSource(nullptr);
    ProjectWindowTest::TearDown();
  }
  TaskTreeNode* newest(TaskTreeNode* parent, int index) { return parent->subNode(index); }
};

// A starts with three sub-tasks, and the name's number is the new count: the first insert gives
// "SubTask 4". The list is then new, A1, A2, A3, so A3 stands at index 3; the second insert takes
// that index, moves A3 to 4 and is named "SubTask 5".
TEST_F(TaskEdit, InsertNewTaskStandsBeforeTheCurrentTask) {
  window->select(a1);
  commands->insertNewTask();
  ASSERT_EQ(a->subNodeCount(), 4);
  EXPECT_EQ(a->subNode(1), a1) << "inserted at index 0 of the same parent";
  EXPECT_EQ(nameOf(a->subNode(0)), "SubTask 4");
  // row() counts from 1 and getRowId() from 0, hence the subtraction.
  EXPECT_EQ(window->grid().getRowId(window->grid().row() - 1), a->subNode(0)->getId()) << "the new row is current";

  window->select(a3);
  commands->insertNewTask();
  EXPECT_EQ(nameOf(a->subNode(3)), "SubTask 5");
  EXPECT_EQ(a->subNode(4), a3);
}

// B1 is a child of B, so looking for it under A gives -1, while A3 gives its index 2. Passing -1
// to insertTask() puts the new task behind A3, at index 3, instead of failing.
TEST_F(TaskEdit, ATaskNotFoundAmongTheSiblingsAppends) {
  EXPECT_EQ(Views::TaskEditCommands::insertionIndex(a, id(b1)), -1);
  EXPECT_EQ(Views::TaskEditCommands::insertionIndex(a, id(a3)), 2);
  commands->insertTask(a, -1, nullptr);
  ASSERT_EQ(a->subNodeCount(), 4);
  EXPECT_EQ(a->subNode(2), a3);
  EXPECT_EQ(nameOf(a->subNode(3)), "SubTask 4");
}

TEST_F(TaskEdit, InsertNewTaskDoesNothingOnTheRootRowOrInAReadOnlyGrid) {
  // The whole tree is counted, so a task inserted under some other parent would be noticed too.
  const int before = taskCount(p->taskTreeRoot());
  window->select(p->taskTreeRoot());
  commands->insertNewTask();
  window->select(a);
  window->readOnly = true;
  commands->insertNewTask();
  EXPECT_EQ(taskCount(p->taskTreeRoot()), before);
  // Both cases end quietly, without a question or an error message.
  EXPECT_TRUE(host->messages.empty());
}

TEST_F(TaskEdit, NewTasksAreDatedFromTodayOrTheirParent) {
  const WorkingTime* calendar = p->workingTime();
  ASSERT_NE(calendar, nullptr);
  GDateTime mondayStart, mondayEnd, s, e;
  // The expected hours come from the project's own calendar, not from fixed times. Searching
  // forward from Monday 0:00 finds the start of the first interval; searching backward from
  // Tuesday 0:00 finds the end of Monday's last one. The other half of each interval, in s and e,
  // is not used here.
  calendar->findWorkingIntervalForward(GDateTime(2024, 3, 11), mondayStart, s);
  calendar->findWorkingIntervalBackward(GDateTime(2024, 3, 12), e, mondayEnd);
  // If Monday were no working day, the search would have found another day and the checks below
  // would prove something else.
  ASSERT_EQ(mondayStart.dayNumber(), GDateTime(2024, 3, 11).dayNumber());

  window->select(a);
  commands->insertNewTask();  // a top-level task, before A
  // The new task takes A's place at index 0 under the root, which had two tasks, so it is named
  // "SubTask 3".
  TaskTreeNode* top = p->taskTreeRoot()->subNode(0);
  EXPECT_EQ(nameOf(top), "SubTask 3");
  EXPECT_EQ(top->plannedStart(), mondayStart) << "Monday's first working time";
  EXPECT_EQ(top->plannedEnd(), mondayEnd) << "Monday's last working time";
  EXPECT_EQ(dialogs.info.shownFor.size(), 0u) << "the properties option is off";

  const GDateTime parentStart(2024, 4, 2, 10, 0, 0, 0);
  // B's start is moved to 2 April, far from the clock's date, so a sub-task dated from today could
  // not pass for one dated from its parent.
  inBlock([&] { b->setPlannedDates(parentStart, GDateTime(2024, 4, 20, 17, 0, 0, 0)); });
  window->select(b);
  commands->insertNewSubtask();
  TaskTreeNode* sub = b->subNode(1);
  EXPECT_EQ(nameOf(sub), "SubTask 2");
  EXPECT_EQ(sub->plannedStart(), b->plannedStart()) << "a sub-task starts with its parent";
  GDateTime dayEnd;
  // The end is the last working time of the start's own day, found by searching backward from 3
  // April 0:00.
  calendar->findWorkingIntervalBackward(GDateTime(2024, 4, 3), e, dayEnd);
  EXPECT_EQ(sub->plannedEnd(), dayEnd);
  EXPECT_TRUE(window->grid().fHighlightMarks);
}

// Covers both ways out of the dialog. On Cancel the count of tasks is as before and the grid's
// update level is back at 0, so the cancelled path must close every update it opened.
TEST_F(TaskEdit, ThePropertiesDialogGetsTheDefaultsAndCancelLeavesNoTask) {
  flags = ProfileOptions::kTaskPropertiesOnAdd;
  const int before = taskCount(p->taskTreeRoot());
  dialogs.info.result = ModalResult::Cancel;
  window->select(b1);
  commands->insertNewTask();
  ASSERT_EQ(dialogs.info.shownFor.size(), 1u);
  EXPECT_TRUE(dialogs.info.lastNew);
  EXPECT_TRUE(dialogs.info.lastEditable);
  EXPECT_EQ(dialogs.info.firstPage, 1);
  // B1 is the current row and the new task becomes its sibling, so the default start is that of
  // their parent B.
  EXPECT_EQ(dialogs.info.defaultStart, b->plannedStart());
  EXPECT_EQ(taskCount(p->taskTreeRoot()), before);
  EXPECT_EQ(b->subNodeCount(), 1);
  EXPECT_EQ(window->grid().updateLevel(), 0);

  dialogs.info.result = ModalResult::Ok;
  // Runs without another select(), so the cancelled insert must have left a current task to insert
  // before.
  commands->insertNewTask();
  EXPECT_EQ(taskCount(p->taskTreeRoot()), before + 1);
}

TEST_F(TaskEdit, InsertingUnderAParentNobodyHoldsAsksToCheckItOut) {
  // The sample project starts with A held by the current account; without the release there would
  // be nothing to ask.
  release(a);
  answer(Answer::No);
  window->select(a);
  commands->insertNewSubtask();
  EXPECT_EQ(host->messages, std::vector<int>{3});
  EXPECT_EQ(host->texts[0], Texts::formatMessage(3, {"A"}));
  EXPECT_EQ(a->subNodeCount(), 3);
  answer(Answer::Yes);
  commands->insertNewSubtask();
  EXPECT_EQ(a->subNodeCount(), 4);
  // Yes does both things in one run: A is checked out for the user and the sub-task is added.
  EXPECT_TRUE(a->isCheckedOutByCurrentAccount());
}

TEST_F(TaskEdit, RemoveAsksMessageZeroAndNoKeepsTheTask) {
  window->select(a2);
  answer(Answer::No);
  // With No nothing changes, and A2 is still current, so the second remove() needs no new
  // select().
  commands->remove();
  ASSERT_EQ(host->messages, std::vector<int>{0});
  EXPECT_EQ(host->texts[0], Texts::msg(0) + "\"A2\"?");
  EXPECT_EQ(a->subNodeCount(), 3);

  answer(Answer::Yes);
  commands->remove();
  EXPECT_EQ(a->subNodeCount(), 2);
  // The window still pointed at A2 when it was removed. Moving to the parent keeps later commands
  // from using a task that is gone.
  EXPECT_EQ(window->currentTask(), a) << "the removed task is not left current";
  EXPECT_EQ(window->grid().findRow(id(a1)) + 1, window->rowOf(a1));
  EXPECT_EQ(window->grid().updateLevel(), 0);
}

// The holder is looked at before the user is asked, so no question appears and no answer has to be
// queued.
TEST_F(TaskEdit, RemoveOfATaskAnotherAccountHoldsShowsTheHolder) {
  holdBy(a2, bob);
  window->select(a2);
  commands->remove();
  EXPECT_TRUE(host->messages.empty());
  EXPECT_EQ(dialogs.holder.notices, std::vector<std::string>{"Task \"A2\" is Checked out by user \"bob\"."});
  EXPECT_EQ(a->subNodeCount(), 3);
}

TEST_F(TaskEdit, RemoveOnADocumentRowOrAGroupRunsThoseCommands) {
  int documents = 0, groups = 0;
  // The row kind decides which command runs. These hooks only count, so the unchanged number of
  // sub-tasks at the end shows that the task's own removal ran in neither case.
  commands->removeDocument = [&] { ++documents; };
  commands->removeGroup = [&] { ++groups; };
  window->select(brief);
  commands->remove();
  window->select(a1);
  // One marked row is enough to make the kind a group.
  window->mark(a1);
  commands->remove();
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(groups, 1);
  EXPECT_EQ(a->subNodeCount(), 3);
}

// Check In on a document row is the document's, as Check Out there is: the
// task's dialog does not show and the task stays as it is.
TEST_F(TaskEdit, CheckInOnADocumentRowRunsTheDocumentsCheckIn) {
  int documents = 0;
  commands->checkInDocument = [&] { ++documents; };
  // With this option a task's check-in shows its dialog, so a count of 0 on the document row
  // proves that the task's path was not taken.
  flags = ProfileOptions::kShowCheckinDialog;
  window->select(brief);
  commands->checkIn();
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(dialogs.in.shown, 0);
  EXPECT_TRUE(serverCalls.empty());
  EXPECT_TRUE(a->isCheckedOutByCurrentAccount()) << "the row's task stays held";

  window->select(a1);
  commands->checkIn();
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(dialogs.in.shown, 1);
}

TEST_F(TaskEdit, ShiftShowsTheCheckOutDialogWithTheProfileOptionOff) {
  release(a1);
  window->select(a1);
  // Cancel is set from the start: if the dialog came up in the first run, A1 would stay unheld and
  // the check would fail.
  dialogs.out.result = ModalResult::Cancel;
  commands->checkOut();
  EXPECT_EQ(dialogs.out.shown, 0) << "no Shift, option off";
  EXPECT_TRUE(a1->isCheckedOutByCurrentAccount());

  // The first run took A1, so it has to be free again for the second.
  release(a1);
  keyboard.setModifiers(Ui::ssShift);
  commands->checkOut();
  EXPECT_EQ(dialogs.out.shown, 1);
  EXPECT_EQ(dialogs.out.nameShown, "A1");
  EXPECT_FALSE(a1->isCheckedOut()) << "cancelled";
  EXPECT_FALSE(dialogs.out.recursiveVisible) << "the Recursive option belongs to one run";
}

TEST_F(TaskEdit, ShiftShowsTheCheckInDialogAndItsOptionsApply) {
  window->select(a);
  keyboard.setModifiers(Ui::ssShift);
  // Left on as if by an earlier run. The command must clear it on showing the dialog, or the next
  // check-in would keep the task held without anyone having asked for it.
  dialogs.in.keepCheckedOut = true;
  dialogs.in.result = ModalResult::Cancel;
  commands->checkIn();
  EXPECT_EQ(dialogs.in.shown, 1);
  EXPECT_TRUE(dialogs.in.recursiveShown) << "A has sub-tasks";
  EXPECT_FALSE(dialogs.in.keepCheckedOut) << "cleared whenever shown";
  EXPECT_TRUE(serverCalls.empty());

  // Without Shift and without the dialog option the second run goes ahead at once. The dialog's
  // count stays at 1, and the recursive option carries the check-in to A2 and to the document
  // Brief.
  keyboard.setModifiers(0);
  flags = ProfileOptions::kRecursiveCheckinCheckout;
  commands->checkIn();
  EXPECT_EQ(dialogs.in.shown, 1);
  EXPECT_FALSE(a->isCheckedOut());
  EXPECT_FALSE(a2->isCheckedOut());
  EXPECT_FALSE(brief->isCheckedOut());
}

TEST_F(TaskEdit, AnAdministratorChecksInAnotherAccountsTaskAfterMessage105) {
  rights.administrator = true;
  holdBy(b1, bob);
  window->select(b1);
  // The option would show the dialog for a check-in of one's own task; here the question of
  // message 105 takes its place.
  flags = ProfileOptions::kShowCheckinDialog;
  answer(Answer::No);
  commands->checkIn();
  ASSERT_EQ(host->messages, std::vector<int>{105});
  EXPECT_EQ(host->texts[0], Texts::formatMessage(105, {"B1", "bob"}));
  EXPECT_TRUE(b1->isCheckedOut());

  answer(Answer::Yes);
  commands->checkIn();
  EXPECT_EQ(dialogs.in.shown, 0) << "no check-in dialog";
  // The only entry of both runs, so No never reached the server. It has to be a forced one, as the
  // fake server leaves bob's hold in place otherwise.
  EXPECT_EQ(serverCalls, std::vector<std::string>{"force in B1"});
  EXPECT_FALSE(b1->isCheckedOut());
}

// A itself is still held by the current account, so there is nothing to take on the row itself.
// The command must go on to what lies below and not stop there.
TEST_F(TaskEdit, RecursiveCheckOutOfAHeldTaskStillTakesItsSubtree) {
  release(a1);
  release(a3);
  release(brief);
  holdBy(a2, bob);
  window->select(a);
  flags = ProfileOptions::kRecursiveCheckinCheckout;
  commands->checkOut();
  EXPECT_TRUE(a1->isCheckedOutByCurrentAccount());
  EXPECT_TRUE(a3->isCheckedOutByCurrentAccount());
  EXPECT_TRUE(brief->isCheckedOutByCurrentAccount());
  EXPECT_FALSE(a2->isCheckedOutByCurrentAccount()) << "held by bob, passed over";
  EXPECT_TRUE(dialogs.holder.notices.empty()) << "silently";
  EXPECT_EQ(window->grid().updateLevel(), 0);
}

// Plan belongs to B. With the recursive option on, B1 would be taken if the command treated the
// row as its task, so B1 is released beforehand to show that it is left alone.
TEST_F(TaskEdit, CheckOutOnADocumentRowNeverTakesASubtree) {
  release(plan);
  release(b1);
  window->select(plan);
  flags = ProfileOptions::kRecursiveCheckinCheckout | ProfileOptions::kShowCheckoutDialog;
  commands->checkOut();
  EXPECT_EQ(dialogs.out.shown, 1);
  EXPECT_FALSE(dialogs.out.recursiveShown);
  EXPECT_TRUE(plan->isCheckedOutByCurrentAccount());
  EXPECT_FALSE(b1->isCheckedOut());
  EXPECT_EQ(serverCalls, std::vector<std::string>{"out Plan"});
}

TEST_F(TaskEdit, CheckOutOnAToDoOrAnAssignmentRowChecksOutItsTask) {
  // The casts give both pointers one type, which the braced list needs.
  for (const OdbObject* row : {static_cast<const OdbObject*>(todo), static_cast<const OdbObject*>(assignment)}) {
    SCOPED_TRACE(nameOf(row));
    // Each round needs A free again, since the round before has checked it out.
    release(a);
    serverCalls.clear();
    window->select(row);
    commands->checkOut();
    EXPECT_TRUE(a->isCheckedOutByCurrentAccount());
    EXPECT_EQ(serverCalls, std::vector<std::string>{"out A"});
    // select() leaves the current task alone on such rows. In the first round it is still the
    // root, so the command itself must have moved it to A.
    EXPECT_EQ(window->currentTask(), a);
  }
}

TEST_F(TaskEdit, CheckOutOfADocumentAnotherHoldsNamesTheHolder) {
  holdBy(plan, carol);
  window->select(plan);
  commands->checkOut();
  EXPECT_EQ(dialogs.holder.notices,
            std::vector<std::string>{Texts::formatMessage(107, {"Plan", "carol"})});
  EXPECT_TRUE(serverCalls.empty()) << "known to be held: the server is not asked";
  EXPECT_FALSE(plan->isCheckedOutByCurrentAccount());
}

TEST_F(TaskEdit, AServerRefusalOfARecursiveCheckOutRefreshesAndNamesTheHolder) {
  // Unlike a document known to be held, the task is still asked for at the server. The fake logs
  // the call and throws, and the command then refreshes A and names its holder.
  holdBy(a, bob);
  window->select(a);
  commands->checkOut();
  EXPECT_EQ(serverCalls, (std::vector<std::string>{"out A", "refresh A"}));
  // The name comes from the object, not from the exception, whose text is only "held".
  EXPECT_EQ(dialogs.holder.notices, std::vector<std::string>{Texts::formatMessage(27, {"A", "bob"})});
  EXPECT_EQ(window->grid().updateLevel(), 0);
}

// The walk takes a task, then its documents, then each child with everything below it before the
// next child. A2 was released and is passed over, and the root itself is not checked in.
TEST_F(TaskEdit, CheckInSubtreeGoesDocumentsFirstThenEachChildWithItsOwn) {
  TaskDocument* a1Doc = nullptr;
  TaskTreeNode* a1x = nullptr;
  inBlock([&] {
    // New objects are held by the current account, which is why both appear in the list of
    // check-ins.
    a1Doc = addDocument(a1, "A1 notes");
    a1x = addTask(a1, "A1x");
  });
  release(a2);
  serverCalls.clear();
  commands->checkInSubtree(p->taskTreeRoot(), false);
  EXPECT_EQ(serverCalls, (std::vector<std::string>{"in A", "in Brief", "in A1", "in A1 notes", "in A1x", "in A3",
                                                   "in B", "in Plan", "in B1"}));
  serverCalls.clear();
  commands->checkInSubtree(a, true);
  EXPECT_TRUE(serverCalls.empty()) << "nothing held any more";
}

TEST_F(TaskEdit, PropertiesOpenTheProjectOnTheRootRowAndTheTaskElsewhere) {
  window->select(p->taskTreeRoot());
  // The root row opens the project's dialog, which takes its read-only state from the whole grid.
  // For a task the answer for that one object counts, as the second half shows with B.
  window->readOnly = true;
  commands->properties();
  EXPECT_EQ(dialogs.projectInfoForm.shownFor, p);
  EXPECT_TRUE(dialogs.projectInfoForm.readOnly);
  EXPECT_FALSE(dialogs.projectInfoForm.hideDefaultView);

  window->readOnly = false;
  window->readOnlyObjects.insert(b);
  window->select(b);
  commands->properties();
  ASSERT_EQ(dialogs.info.shownFor, std::vector<TaskTreeNode*>{b});
  EXPECT_TRUE(dialogs.info.hasSubtasks);
  EXPECT_FALSE(dialogs.info.lastNew);
  EXPECT_FALSE(dialogs.info.lastEditable);
  EXPECT_EQ(window->grid().updateLevel(), 0);
}

// Names may contain percent signs. "b%sob" and "T%d" must come out unchanged, so they may be
// filled in as arguments but never be part of the format.
TEST(HolderNotice, NamesAreArgumentsOnly) {
  EXPECT_EQ(Views::holderNoticeText(false, "b%sob", "T%d"), "Task \"T%d\" is Checked out by user \"b%sob\".");
  EXPECT_EQ(Views::holderNoticeText(true, "bob", "Doc"), "Document \"Doc\" is Checked out by user \"bob\".");
}

}  // namespace
}  // namespace WindowTest
