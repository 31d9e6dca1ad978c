// A project on the default calendar (Monday to Friday 08:00-12:00 and
// 13:00-17:00) for the planning tests, with the tasks that each apply step
// would write and send, read from the plan change event.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "DbPlanPropagation.h"
#include "DbTaskLink.h"
#include "Tests/Support/TaskTestSupport.h"

namespace TaskTest {

class PlanTest : public TaskStoreTest {
protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    p = project("P");
    root = p->taskTreeRoot();
    p->options()->setStartDate(at(4, 0));
    p->options()->setFinishDate(GDateTime(2100, 1, 1));
    script.answers[PlanChangeInfo::kEventApply] = [this](std::intptr_t, std::intptr_t arg2) {
      ++applies;
      sent.clear();
      reinterpret_cast<const PlanChangeInfo*>(arg2)->forEach(
          [&](TaskTreeNode* t, const PlanChangeInfo::TaskChangeInfo&) { sent.push_back(t->getId()); });
      return 0;
    };
  }
  // March 2024: the 4th is a Monday.
  static GDateTime at(int day, int hour, int minute = 0) { return GDateTime(2024, 3, day, hour, minute, 0, 0); }
  TaskTreeNode* task(TaskTreeNode* parent, const char* name, const GDateTime& start, const GDateTime& end) {
    TaskTreeNode* t = addTask(parent, name);
    t->setPlannedDates(start, end);
    return t;
  }
  // A whole working day.
  TaskTreeNode* day(TaskTreeNode* parent, const char* name, int d) { return task(parent, name, at(d, 8), at(d, 17)); }
  TaskLink* link(TaskTreeNode* from, TaskTreeNode* to, std::uint8_t type, const LinkLag& lag = LinkLag()) {
    TaskLinks::insertPredecessorAt(to, to->predecessorCount(), from, type, lag);
    return TaskLinks::predecessorLink(to, to->predecessorCount() - 1);
  }
  // Ids in the record's order.
  static std::vector<std::uint32_t> ids(std::initializer_list<TaskTreeNode*> tasks) {
    std::vector<std::uint32_t> v;
    for (TaskTreeNode* t : tasks) v.push_back(t->getId());
    std::sort(v.begin(), v.end());
    return v;
  }
  void forget() {
    applies = 0;
    sent.clear();
    script.events.clear();
  }

  Project* p = nullptr;
  TaskTreeRoot* root = nullptr;
  int applies = 0;
  std::vector<std::uint32_t> sent;
};

inline LinkLag elapsed(const GTimeDuration& d) { return LinkLag(d, false, duDays); }

}  // namespace TaskTest
