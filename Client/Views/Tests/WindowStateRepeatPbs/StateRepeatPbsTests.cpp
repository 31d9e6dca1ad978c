// Progress-state, repeat-task and PBS commands of the project window, over
// the sample project in a real grid.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../Support/ProjectWindowTest.h"
#include "PbsRegeneration.h"
#include "ProgressStateCommands.h"
#include "RepeatTasks.h"

namespace WindowTest {
namespace {

using AppLogic::Answer;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

class StateCommands : public ProjectWindowTest {
protected:
  Views::ProgressStateCommands commands() { return Views::ProgressStateCommands(*window, services); }
  TaskStateModel* model() { return p->taskStateModel(); }
  // Looked up from the model, so the tests depend on the order of the states and not on a fixed
  // index for the closed one.
  std::uint8_t closed() { return model()->findStateInGroup(TaskStateDescr::sgClosed); }
  void giveOutstandingWork(TaskTreeNode* t) {
    inBlock([&] { t->todoList()->addEtcEffort(DurationValue(1, 0, 2)); });
  }
};

TEST_F(StateCommands, ClosingWithOutstandingWorkAsksFirst) {
  const std::uint8_t c = closed();
  // The tests step to c - 1, which would wrap round to 255 if the closed state had index 0.
  ASSERT_GT(c, 0);
  setState(a1, std::uint8_t(c - 1));
  giveOutstandingWork(a1);
  ASSERT_TRUE(select(a1));
  // The next three checks make sure that the question can arise at all: the task is one step
  // before closed, and its remaining effort is not zero.
  ASSERT_EQ(a1->progressState(), c - 1);
  ASSERT_NE(a1->todoList()->etcEffort().getDuration(), GTimeDuration());
  // With the answer No the task has to stay in its state, and the question may be asked only once.
  host->answers = {Answer::No};
  commands().nextState();
  ASSERT_EQ(host->messages, (std::vector<int>{181}));
  EXPECT_EQ(host->texts[0], "One or more users still have work outstanding. Do you want to complete task A1 forcedly.");
  EXPECT_EQ(a1->progressState(), c - 1);

  // Without outstanding work it closes silently; back from closed never asks.
  setState(a3, std::uint8_t(c - 1));
  ASSERT_TRUE(select(a3));
  commands().nextState();
  EXPECT_EQ(a3->progressState(), c);
  commands().previousState();
  EXPECT_EQ(a3->progressState(), c - 1);
  // The count is still the one question about a1, so neither closing a3 nor reopening it asked
  // anything.
  EXPECT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(grid->updateLevel(), 0);
}

TEST_F(StateCommands, MarkedRowsChangeTasksOnlyWithOneQuestionForOutstandingWork) {
  const std::uint8_t c = closed();
  // Approved plans: a planned task cannot be closed.
  for (TaskTreeNode* t : {a1, a2, b1}) setState(t, 1);
  giveOutstandingWork(a2);
  ASSERT_TRUE(select(a1));
  // The document row stands between the tasks on purpose: it is marked as well, but a task state
  // must not be applied to it.
  const std::vector<const Vexil::Odb::OdbObject*> marked = {a1, a2, brief, b1};
  // Rows count from 1 and fMarks from 0, so the mark for row 5 is kept at index 4.
  for (const Vexil::Odb::OdbObject* o : marked)
    grid->fMarks[std::size_t(rowOf(o) - 1)] = TreeGrid::kMarked;
  const std::uint32_t briefState = brief->stateIndex();
  // One answer is enough for three tasks, because only a2 has outstanding work. The message has to
  // name a2 with its trailing blank, so that a longer name beginning with A2 would not match.
  host->answers = {Answer::Yes};
  commands().applyToMarked(c);
  ASSERT_EQ(host->messages, (std::vector<int>{181}));
  EXPECT_NE(host->texts[0].find("task A2 "), std::string::npos);
  for (TaskTreeNode* t : {a1, a2, b1}) EXPECT_EQ(t->progressState(), c) << t->name().c_str();
  EXPECT_EQ(brief->stateIndex(), briefState);
  EXPECT_EQ(a->progressState(), 0) << "not marked";
  EXPECT_EQ(grid->updateLevel(), 0);
}

TEST_F(StateCommands, RowsTheAccountMayNotWriteAreSkipped) {
  ASSERT_TRUE(select(a1));
  grid->fMarks[std::size_t(rowOf(a1) - 1)] = TreeGrid::kMarked;
  grid->fMarks[std::size_t(rowOf(b1) - 1)] = TreeGrid::kMarked;
  // The level 1 for b1 is too low for writing, while the level 2 of the other objects is enough.
  // The marked row b1 is passed over without stopping the change of a1.
  accessOf = [this](Vexil::Odb::OdbObject* o) { return o == b1 ? 1u : 2u; };
  commands().applyToMarked(1);
  EXPECT_EQ(a1->progressState(), 1);
  EXPECT_EQ(b1->progressState(), 0);
}

TEST_F(StateCommands, EachBuildListsTheModelsStatesOnce) {
  TaskStateModel* abc = nullptr;
  inBlock([&] {
    const std::uint32_t g = newGroup();
    abc = new (storage.get()) TaskStateModel(g, "ABC", false);
    for (const char* name : {"A", "B", "C"}) abc->append(new (storage.get()) TaskStateDescr(g, name, 0), true);
  });
  const std::vector<Views::StateMenuItem> expected = {{"A", 0}, {"B", 1}, {"C", 2}};
  // The popup starts with a stale entry that the first build has to remove. The second build would
  // list A, B, C twice if the menus were extended instead of replaced.
  std::vector<Views::StateMenuItem> popup{{"old", 9}}, menu;
  for (int build = 0; build < 2; ++build) {
    Views::buildProgressStateMenus(abc, popup, menu);
    EXPECT_EQ(popup, expected);
    EXPECT_EQ(menu, expected);
  }
  // Without a model there are no entries, and asking for them is allowed.
  EXPECT_TRUE(Views::progressStateMenuItems(nullptr).empty());
}

TEST_F(StateCommands, AFailureInTheBlockLeavesTheGridUsable) {
  ASSERT_TRUE(select(a1));
  // The exception is thrown from the task's modified event, and so from inside the transaction
  // block that changes the state.
  script.answers[TaskTreeNode::kEventModified] = [](std::intptr_t, std::intptr_t) -> int {
    throw std::runtime_error("injected");
  };
  EXPECT_THROW(commands().nextState(), std::runtime_error);
  script.answers.clear();
  // The command has to close its grid update on the way out and let the exception pass. The state
  // is 0 again because the block was rolled back.
  EXPECT_EQ(grid->updateLevel(), 0);
  EXPECT_TRUE(grid->enabled());
  EXPECT_EQ(a1->progressState(), 0);
}

// Prepares a valid series of three one-hour tasks under b1, one day apart, from which each test
// changes just the values it is about. run() builds the command anew, so several runs in one test
// share nothing but the fakes.
class RepeatCommand : public ProjectWindowTest {
protected:
  void SetUp() override {
    ProjectWindowTest::SetUp();
    ASSERT_TRUE(select(b1));
    dialogs.repeat.name = "Week 1";
    dialogs.repeat.durationText = "1h";
    dialogs.repeat.count = 3;
    dialogs.repeat.startDate = GDateTime(2024, 3, 4);  // a Monday
    dialogs.repeat.intervalKind = 1;
    dialogs.repeat.days = 1;
  }
  void run() { Views::RepeatTasks(*window, steps, dialogs, services).run(); }
  std::vector<GDateTime> starts() {
    std::vector<GDateTime> s;
    for (int i = 0; i < b1->subNodeCount(); ++i) s.push_back(b1->subNode(i)->plannedStart());
    return s;
  }
  // Asks the project's own calendar, so the expected start follows the working hours of the sample
  // project and is not written down twice. The end of the interval is not needed.
  GDateTime firstWorkingTime(const GDateTime& from) {
    GDateTime start, end;
    p->workingTime()->findWorkingIntervalForward(from, start, end);
    return start;
  }
};

TEST_F(RepeatCommand, NamesAreTheBaseFollowedByTheNumber) {
  run();
  // The number is added without a blank, so the base "Week 1" gives "Week 11" for the first task
  // and not "Week 2".
  EXPECT_EQ(subTaskNames(b1), (std::vector<std::string>{"Week 11", "Week 12", "Week 13"}));
  EXPECT_EQ(dialogs.presetDuration, "1d");
  EXPECT_EQ(dialogs.presetProject, p);
  EXPECT_EQ(rangeAnswerClears, 1);
  // The parent is checked out once for the whole series, not once for each new task.
  EXPECT_EQ(steps.checkOuts, (std::vector<Vexil::Sync::SyncObject*>{b1}));
  EXPECT_EQ(currentId(), id(b1->subNode(2))) << "the last new task is current";
  EXPECT_TRUE(grid->isExpanded(rowOf(b1)));
  EXPECT_EQ(grid->updateLevel(), 0);
}

TEST_F(RepeatCommand, StartsAreChainedByTheInterval) {
  struct Case {
    int kind, hours, days, weeks;
    GTimeDuration gap;
  };
  // Kind 0 reads the hours and kind 2 the weeks: 30 hours make one day and 6 hours, 2 weeks make
  // 14 days. An interval of 0 days and the unknown kind 7 both give a gap of zero, so the three
  // tasks start together.
  const Case cases[] = {
      {0, 30, 0, 0, GTimeDuration::fromParts(1, 6 * 3600000)},
      {2, 0, 0, 2, GTimeDuration::days(14)},
      {1, 0, 0, 0, GTimeDuration()},
      {7, 5, 5, 5, GTimeDuration()},
  };
  for (const Case& c : cases) {
    // Clears the series of the case before, since the checks count on exactly three sub-tasks.
    // Index 0 is removed each time because the rest move up.
    inBlock([&] {
      while (b1->subNodeCount()) b1->removeSubNode(0);
    });
    ASSERT_TRUE(select(b1));
    dialogs.repeat.intervalKind = c.kind;
    dialogs.repeat.hours = c.hours;
    dialogs.repeat.days = c.days;
    dialogs.repeat.weeks = c.weeks;
    run();
    const auto s = starts();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], firstWorkingTime(GDateTime(2024, 3, 4))) << c.kind;
    EXPECT_EQ(s[1] - s[0], c.gap) << c.kind;
    // Monday 8:00 + 30 h is working time; the third start would fall in the
    // night, where the model moves it.
    if (c.kind != 0) {
      // For the 30 hours the second start is Tuesday 14:00 and the third would be Wednesday 20:00,
      // which is why that case is left out here.
      EXPECT_EQ(s[2] - s[1], c.gap) << c.kind;
    }
  }
}

TEST_F(RepeatCommand, ASundayStartsAtMondaysFirstWorkingTime) {
  dialogs.repeat.count = 1;
  dialogs.repeat.startDate = GDateTime(2024, 3, 3);
  run();
  ASSERT_EQ(b1->subNodeCount(), 1);
  EXPECT_EQ(b1->subNode(0)->name(), "Week 11");
  const GDateTime s = b1->subNode(0)->plannedStart();
  // 3 March 2024 is a Sunday, so the start has to move on to Monday the 4th. The day is compared
  // first, which keeps the test meaningful even if the calendar lookup in the next check went
  // wrong.
  EXPECT_EQ(s.dayNumber(), GDateTime(2024, 3, 4).dayNumber());
  EXPECT_EQ(s, firstWorkingTime(GDateTime(2024, 3, 3)));
}

TEST_F(RepeatCommand, ACountOfNoneOrACancelChangesNothing) {
  const auto rows = shownIds();
  dialogs.repeat.count = 0;
  run();
  dialogs.repeatOk = false;
  run();
  // The third run gets past the dialog again, which is why repeatOk is set back to true, and is
  // then stopped by the refused step.
  steps.answers = {false};
  dialogs.repeatOk = true;
  run();
  EXPECT_EQ(b1->subNodeCount(), 0);
  EXPECT_EQ(shownIds(), rows);
  EXPECT_EQ(grid->updateLevel(), 0);
  // The focus is given back after each of the three runs, although none of them did anything.
  EXPECT_EQ(window->focusCount, 3);
}

TEST_F(RepeatCommand, AFailureMidBlockLeavesTheGridEnabled) {
  int added = 0;
  script.answers[TaskTreeNode::kEventModified] = [&](std::intptr_t, std::intptr_t) -> int {
    // The fourth event falls in the middle of the series, when some changes have been made
    // already; the rollback has to undo those too.
    if (++added == 4) throw std::runtime_error("injected");
    return -1;
  };
  EXPECT_THROW(run(), std::runtime_error);
  // The handler refers to the local counter, so it has to be gone before the test ends.
  script.answers.clear();
  EXPECT_EQ(grid->updateLevel(), 0);
  EXPECT_TRUE(grid->enabled());
  EXPECT_EQ(b1->subNodeCount(), 0) << "the series is rolled back";
}

class PbsCommand : public ProjectWindowTest {
protected:
  void run() { Views::PbsRegeneration(*window, dialogs).run(); }
  std::vector<std::string> pbsOf(TaskTreeNode* t) {
    std::vector<std::string> numbers;
    for (int i = 0; i < t->subNodeCount(); ++i) numbers.push_back(t->subNode(i)->pbs().c_str());
    return numbers;
  }
  // Gives the first sub-tasks of t the listed numbers in order. The list may not be longer than
  // the number of sub-tasks.
  void number(TaskTreeNode* t, std::initializer_list<const char*> texts) {
    inBlock([&] {
      int i = 0;
      for (const char* text : texts) t->subNode(i++)->setPbs(text);
    });
  }
};

TEST_F(PbsCommand, SubTasksAreNumberedInTreeOrder) {
  TaskTreeNode* a21 = nullptr;
  inBlock([&] {
    a->setPbs("9");
    a21 = addTask(a2, "A21");
    addTask(a2, "A22");
  });
  // The numbers are out of order at first, so that a run which keeps or sorts them cannot pass for
  // one that counts through the tree.
  number(a, {"3", "7", "1"});
  number(a2, {"5", "6"});
  ASSERT_TRUE(select(a));
  run();
  EXPECT_EQ(dialogs.pbsNames, (std::vector<std::string>{"A"}));
  EXPECT_EQ(pbsOf(a), (std::vector<std::string>{"1", "2", "3"}));
  // Without the recursive option the level below a2 keeps its numbers, and so does the chosen task
  // itself.
  EXPECT_EQ(pbsOf(a2), (std::vector<std::string>{"5", "6"})) << "not recursive";
  EXPECT_EQ(a->pbs(), "9");

  dialogs.pbsRecursive = true;
  // From the root the recursive run reaches all levels, and each level starts again at 1. The task
  // a, which was 9, becomes 1 as the first child of the root.
  ASSERT_TRUE(select(p->taskTreeRoot()));
  run();
  EXPECT_EQ(pbsOf(p->taskTreeRoot()), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(pbsOf(a2), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(pbsOf(b), (std::vector<std::string>{"1"}));
  static_cast<void>(a21);

  // A task without sub-tasks, and a cancelled dialog: nothing changes.
  ASSERT_TRUE(select(a1));
  run();
  // Three equal numbers cannot come out of a renumbering, so they would give away a run that
  // ignored the cancelled dialog.
  number(a, {"4", "4", "4"});
  dialogs.pbsOk = false;
  ASSERT_TRUE(select(a));
  run();
  EXPECT_EQ(pbsOf(a), (std::vector<std::string>{"4", "4", "4"}));
  EXPECT_EQ(grid->updateLevel(), 0);
}

}  // namespace
}  // namespace WindowTest
