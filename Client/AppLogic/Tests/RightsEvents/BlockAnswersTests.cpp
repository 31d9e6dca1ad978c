// The questions a transaction block asks are asked once for all its runs:
// a block the server gave up while its user was answering (another user
// needed what it had locked) runs again and takes the answers given, the
// dates chosen included. Each question is raised twice inside one block,
// as its two runs raise it, and once more in the next block.
#include <gtest/gtest.h>

#include <functional>

#include "DbPlanPropagation.h"
#include "DbTask.h"
#include "RightsFixture.h"
#include "_SyncBlockAnswers.h"

using namespace AppLogicTest;
using AppLogic::Answer;
using AppLogic::OperationController;
using Vexil::DateTime::GDateTime;
using Vexil::Sync::SyncBlockAnswers;
using Vexil::Sync::SyncObject;

namespace block_answers_tests {

// A frame whose every dialog counts its showings and answers Yes (the
// date dialogs choose the next date each time they are shown).
class AskingHost : public ScriptedHost {
public:
  Answer message(int number, const std::string& text, AppLogic::BoxKind kind, unsigned buttons) override {
    ++shown;
    ScriptedHost::message(number, text, kind, buttons);
    return Answer::Yes;
  }
  Answer rangeWarning(const std::string&) override {
    ++shown;
    return Answer::Yes;
  }
  std::uint32_t templateAssignmentAccount(std::intptr_t) override { return std::uint32_t(++shown); }
  bool recursiveStateChange(const std::string&, bool& recursive) override {
    recursive = ++shown % 2 == 1;
    return true;
  }
  bool taskDateDialog(int code, void* payload) override {
    const GDateTime chosen(2026, 3, 2 + ++shown);
    if (code == TaskTreeNodeExtra::evCloseInactive) {
      static_cast<StateDatesAnswer*>(payload)->start = chosen;
      static_cast<StateDatesAnswer*>(payload)->end = chosen;
    } else {
      static_cast<StateDateAnswer*>(payload)->date = chosen;
      static_cast<StateDateAnswer*>(payload)->applyToSubtasks = 1;
    }
    return true;
  }
  int shown = 0;
};

void noCheckout(SyncObject*) {}
void noWiden(Project*, bool, const GDateTime&) {}

class BlockAnswers : public RightsFixture {
protected:
  void SetUp() override {
    RightsFixture::SetUp();
    c().setStorage(storage.get());
    c().setCheckoutFunction(&noCheckout);
    c().setWidenFunction(&noWiden);
    c().disableYesToAll();
    c().clearProjectRangeAnswer();
    asking.account = alice;
    asking.shift = true;  // the recursive-state question is asked
    p = project("P");
    t = addTask(p->taskTreeRoot(), "T");
    addTask(t, "Sub");
  }
  void TearDown() override {
    c().setCheckoutFunction(nullptr);
    c().setWidenFunction(nullptr);
    RightsFixture::TearDown();
  }
  OperationController& c() { return OperationController::instance(); }
  // What an event's answer leaves behind: its result and what it filled in.
  std::string raise(int code) {
    StateDateAnswer date;
    date.task = t;
    StateDatesAnswer dates;
    dates.task = t;
    StateChangeAnswer change;
    change.task = t;
    PlanChangeInfo::DateQuestion range{t, GDateTime(2020, 1, 1)};
    std::intptr_t payload = 0;
    switch (code) {
      case OperationController::kCheckoutNeeded: payload = reinterpret_cast<std::intptr_t>(static_cast<SyncObject*>(t)); break;
      case OperationController::kBeforeProjectStart:
      case OperationController::kAfterProjectFinish: payload = reinterpret_cast<std::intptr_t>(&range); break;
      case OperationController::kActualEnd: payload = reinterpret_cast<std::intptr_t>(&date); break;
      case OperationController::kRecursiveState: payload = reinterpret_cast<std::intptr_t>(&change); break;
      default: break;
    }
    const int result = c().onOdbEvent(t->getId(), code, std::intptr_t(t->getId()), payload);
    return std::to_string(result) + " " + std::to_string(date.date.dayNumber()) + " " +
           std::to_string(int(date.applyToSubtasks)) + " " + std::to_string(int(change.applyToSubtasks));
  }

  AskingHost asking;
  Project* p = nullptr;
  TaskTreeNode* t = nullptr;
};

}  // namespace block_answers_tests

using namespace block_answers_tests;

TEST_F(BlockAnswers, EachQuestionIsAskedOnceForAllRunsOfABlockAndAgainInTheNext) {
  const int codes[] = {OperationController::kCheckoutNeeded,    OperationController::kBeforeProjectStart,
                       OperationController::kAfterProjectFinish, OperationController::kActualEnd,
                       OperationController::kRecursiveState,     OperationController::kSubtreeHeldByOthers,
                       OperationController::kSwitchBooking,      OperationController::kTemplateAccount};
  for (int code : codes) {
    SCOPED_TRACE(code);
    SyncBlockAnswers& answers = SyncBlockAnswers::instance();
    answers.blockBegins();
    const int before = asking.shown;
    const std::string first = raise(code);
    EXPECT_EQ(asking.shown, before + 1);
    // The block runs again: the same answer, nothing shown.
    EXPECT_EQ(raise(code), first);
    EXPECT_EQ(asking.shown, before + 1);
    answers.blockEnds();
    EXPECT_EQ(answers.size(), 0u);
    // The next block asks anew.
    answers.blockBegins();
    raise(code);
    EXPECT_EQ(asking.shown, before + 2);
    answers.blockEnds();
  }
}

// Outside a block nothing is kept: each question is shown.
TEST_F(BlockAnswers, AQuestionOutsideABlockIsAskedEachTime) {
  raise(OperationController::kActualEnd);
  raise(OperationController::kActualEnd);
  EXPECT_EQ(asking.shown, 2);
}
