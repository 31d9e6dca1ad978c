// The chart's mouse edits: bar drags change planned dates only with the
// write right; a link drag links the tasks in a transaction of its own that
// is never left open, whatever goes wrong.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ChartFixture.h"
#include "Tests/Support/CapturingTracer.h"

namespace AppLogicTest {
namespace {

class ChartEdits : public ChartProviderTest {
protected:
  // The frame's state after an edit: no busy section, no yes-to-all offered.
  void expectQuiet() {
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(AppLogic::OperationController::instance().busyLevel(), 0);
    EXPECT_FALSE(AppLogic::OperationController::instance().checkoutYesToAll());
  }
  // A new transaction can begin and commit after the edit.
  void expectNextTransactionRuns() {
    auto& manager = Vexil::Sync::SyncClientTransactMngr::instance();
    ASSERT_NO_THROW(manager.beginTransaction());
    EXPECT_NO_THROW(manager.commit());
    EXPECT_FALSE(inTransaction());
  }
};

TEST_F(ChartEdits, BarDragsChangeDatesOnlyWithWriteAccess) {
  const GDateTime start = a2->plannedStart();
  const GDateTime end = a2->plannedEnd();
  const GDateTime newStart = plusDays(start, 1);
  const GDateTime newEnd = plusDays(end, 7);  // a working day, as the drag snaps
  const int l = line(a2);
  for (std::uint32_t right : {0u, 1u, 3u, 4u}) {
    SCOPED_TRACE(right);
    access = right;
    EXPECT_TRUE(chart->setStart(l, newStart, false));
    EXPECT_TRUE(chart->setStart(l, newStart, true));
    EXPECT_TRUE(chart->setEnd(l, newEnd));
    EXPECT_EQ(a2->plannedStart(), start);
    EXPECT_EQ(a2->plannedEnd(), end);
  }
  EXPECT_TRUE(frame.messages.empty());
  expectQuiet();

  access = 2;
  // A whole-bar move keeps the working duration.
  EXPECT_TRUE(chart->setStart(l, newStart, true));
  EXPECT_EQ(a2->plannedStart(), newStart);
  EXPECT_EQ(chart->workingTime(a2->plannedStart(), a2->plannedEnd()), chart->workingTime(start, end));
  EXPECT_TRUE(chart->setEnd(l, newEnd));
  EXPECT_EQ(a2->plannedEnd(), newEnd);
  expectQuiet();
}

TEST_F(ChartEdits, ALinkDragLinksTheTasks) {
  chart->addLink(line(b1), line(a1), 2);
  ASSERT_EQ(b1->predecessorCount(), 1u);
  TaskLink* made = TaskLinks::predecessorLink(b1, 0);
  EXPECT_EQ(made->fromTask(), a1);
  EXPECT_EQ(made->linkType(), 2);
  EXPECT_EQ(a1->successorCount(), 1u);
  EXPECT_TRUE(frame.messages.empty());
  expectQuiet();
}

TEST_F(ChartEdits, ALinkDragWithoutWriteAccessLinksNothing) {
  access = 1;
  chart->addLink(line(b1), line(a1), 2);
  EXPECT_EQ(b1->predecessorCount(), 0u);
  EXPECT_TRUE(frame.messages.empty());
  expectQuiet();
  expectNextTransactionRuns();
}

TEST_F(ChartEdits, ALinkDroppedOnThePressedBarIsCircular) {
  chart->addLink(line(a2), line(a2), 2);
  EXPECT_EQ(frame.messages, std::vector<int>{62});
  EXPECT_EQ(frame.texts.at(0), "Cannot create circular links between tasks.");
  EXPECT_EQ(a2->predecessorCount(), 0u);
  expectQuiet();
  expectNextTransactionRuns();
}

TEST_F(ChartEdits, ALinkAroundACircleIsRefused) {
  chart->addLink(line(b1), line(a1), 2);
  ASSERT_TRUE(frame.messages.empty());
  chart->addLink(line(a1), line(b1), 2);
  EXPECT_EQ(frame.messages, std::vector<int>{62});
  EXPECT_EQ(a1->predecessorCount(), 0u);
  expectQuiet();
}

// The user declining a question (here the check-out) shows nothing more.
TEST_F(ChartEdits, ADeclinedLinkShowsNothing) {
  script.answers[TaskTreeNode::kEventModified] = [](std::intptr_t, std::intptr_t) -> int { throw UserAbort(); };
  chart->addLink(line(b1), line(a1), 2);
  script.answers.clear();
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_EQ(b1->predecessorCount(), 0u);
  expectQuiet();
  expectNextTransactionRuns();
}

TEST_F(ChartEdits, ALibraryErrorShowsItsOwnText) {
  script.answers[TaskTreeNode::kEventModified] = [](std::intptr_t, std::intptr_t) -> int {
    throw Vexil::Exceptions::UserException("The server is gone.");
  };
  chart->addLink(line(b1), line(a1), 2);
  script.answers.clear();
  EXPECT_EQ(frame.texts, std::vector<std::string>{"The server is gone."});
  EXPECT_EQ(b1->predecessorCount(), 0u);
  expectQuiet();
  expectNextTransactionRuns();
}

// Anything outside the library's family passes on, after the rollback: an
// open transaction would refuse every later one.
TEST_F(ChartEdits, AForeignErrorIsRolledBackAndRaised) {
  script.answers[TaskTreeNode::kEventModified] = [](std::intptr_t, std::intptr_t) -> int {
    throw std::runtime_error("injected");
  };
  EXPECT_THROW(chart->addLink(line(b1), line(a1), 2), std::runtime_error);
  script.answers.clear();
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_EQ(b1->predecessorCount(), 0u);
  EXPECT_EQ(a1->successorCount(), 0u);
  expectQuiet();
  expectNextTransactionRuns();
  chart->addLink(line(b1), line(a1), 2);
  EXPECT_EQ(b1->predecessorCount(), 1u);
}

// A remote delete may take a row's object before the grid follows: the line
// is drawn empty and said once in the log.
TEST_F(ChartEdits, ARowWhoseObjectIsGoneIsNoTaskLine) {
  const std::vector<TreeGrid::Id> rows = grid->fRows;
  const int l = line(a3);
  const std::uint32_t gone = a3->getId();
  inBlock([&] { a3->deleteThis(); });
  grid->fRows = rows;
  ASSERT_EQ(grid->getRowId(l), gone);
  Vexil::Testing::CapturingTracer log;
  EXPECT_FALSE(chart->isTaskLine(l));
  EXPECT_EQ(chart->lineObject(l), nullptr);
  EXPECT_EQ(chart->predecessorCount(l), 0);
  EXPECT_EQ(chart->plannedStart(l), GDateTime());
  EXPECT_TRUE(chart->setStart(l, day(1, 8), false));
  chart->addLink(l, line(a1), 2);
  EXPECT_TRUE(frame.messages.empty());
  expectQuiet();
  ASSERT_EQ(log.lines.size(), 1u) << log.text();
  EXPECT_NE(log.lines[0].find(std::to_string(gone)), std::string::npos) << log.text();
}

}  // namespace
}  // namespace AppLogicTest
