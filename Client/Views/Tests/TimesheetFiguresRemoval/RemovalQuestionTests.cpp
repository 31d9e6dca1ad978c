// The removal question over the sample project: it names the task that goes,
// also from an assignment row, and tells the approved and booked time the
// to-dos of the task and its sub-tasks hold before the user answers.
#include <gtest/gtest.h>

#include "../Support/ProjectWindowTest.h"
#include "GroupCommands.h"
#include "Messages.h"

namespace WindowTest {
namespace {

using AppLogic::Answer;
using Vexil::DateTime::GTimeDuration;

class RemovalQuestion : public ProjectWindowTest {
protected:
  RemovalQuestion() { showAssignments = true; }
  void SetUp() override {
    ProjectWindowTest::SetUp();
    // bob's to-do on A: 5 h approved, 2 h booked; carol's on A1: 1 h approved.
    inBlock([&] {
      a->getExtra()->setUpgradedState(2, {}, {});
      todo->setToDateEffort(DurationValue(GTimeDuration::hours(5), duHours));
      todo->setBookedEffort(DurationValue(GTimeDuration::hours(2), duHours));
      subTodo = new (storage.get()) TodoElem(carol, a1, 0, me);
      people.addTodo(carol, subTodo);
      subTodo->setToDateEffort(DurationValue(GTimeDuration::hours(1), duHours));
    });
  }
  static std::string question(const char* task) { return Texts::msg(0) + "\"" + task + "\"?"; }
  static std::string note(const char* amounts) {
    return "\nThe to-dos that go too hold " + std::string(amounts) +
           " time, which timesheets and exports will no longer show.";
  }
  TodoElem* subTodo = nullptr;
};

TEST_F(RemovalQuestion, ItTellsTheTimeTheTaskAndItsSubTasksHold) {
  struct Case {
    const char* task;
    TaskTreeNode* node;
    std::string text;
  };
  const Case cases[] = {
      {"A", a, question("A") + note("6h approved and 2h booked")},
      {"A1", a1, question("A1") + note("1h approved")},
      {"A2", a2, question("A2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    host->messages.clear();
    host->texts.clear();
    ASSERT_TRUE(select(c.node));
    answer(Answer::No);
    commands->remove();
    ASSERT_EQ(host->messages, std::vector<int>{0});
    EXPECT_EQ(host->texts[0], c.text);
  }
  EXPECT_EQ(a->subNodeCount(), 3) << "No removes nothing";
}

// Remove on carol's assignment row, reached from A's row, removes the whole
// task A: the question names A, not the empty text of the assignment row.
TEST_F(RemovalQuestion, OnAnAssignmentRowItNamesTheTaskThatGoes) {
  ASSERT_TRUE(select(a));
  ASSERT_TRUE(select(assignment));
  answer(Answer::Yes);
  answer(Answer::Yes);  // the model's own question about A's assignments
  commands->remove();
  ASSERT_FALSE(host->texts.empty());
  EXPECT_EQ(host->texts[0].rfind(question("A"), 0), 0u) << host->texts[0];
  EXPECT_EQ(p->taskTreeRoot()->subNodeCount(), 1);
}

// Marked A and its sub-task A1: A1's hour is told once, with A's.
TEST_F(RemovalQuestion, TheGroupRemovalTellsEachTasksTimeOnce) {
  Views::GroupCommands group(*window, *commands);
  window->mark(a);
  window->mark(a1);
  answer(Answer::No);
  group.groupDelete();
  ASSERT_EQ(host->messages, std::vector<int>{6});
  EXPECT_EQ(host->texts[0], Texts::formatMessage(6, {"2"}) + note("6h approved and 2h booked"));
  EXPECT_EQ(a->subNodeCount(), 3);
}

}  // namespace
}  // namespace WindowTest
