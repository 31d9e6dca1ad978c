// Moving planned dates. A change is first tried on the tasks in memory (the
// dry run), spreading through parents, subtasks and links, and every task
// touched is recorded with its dates before and after. A failed dry run puts
// every recorded task back; a successful one is checked against the
// project's dates and applied: each recorded task is checked out, written
// and marked modified, so exactly these tasks are sent.
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <vector>

#include "_datetime.h"

class LinkLag;
namespace Vexil::Odb {
class OdbStorage;
}
class TaskTreeNode;

class PlanChangeInfo {
public:
  using GDateTime = Vexil::DateTime::GDateTime;
  static constexpr int kEventBeforeProjectStart = 4198;
  static constexpr int kEventAfterProjectFinish = 4199;
  static constexpr int kEventApply = 4210;

  struct TaskChangeInfo {
    GDateTime oldStart, oldEnd, newStart, newEnd;
  };
  // The parameter record of 4198 and 4199.
  struct DateQuestion {
    TaskTreeNode* task;
    GDateTime date;
  };

  // `storage` raises the apply event when the record is empty.
  explicit PlanChangeInfo(Vexil::Odb::OdbStorage* storage = nullptr) : fStorage(storage) {}
  PlanChangeInfo(const PlanChangeInfo&) = delete;
  PlanChangeInfo& operator=(const PlanChangeInfo&) = delete;

  // Inserts or replaces the task's whole entry.
  void setChange(TaskTreeNode* task, const TaskChangeInfo& change);
  bool findChange(TaskTreeNode* task, TaskChangeInfo& change) const;
  // A dry-run step: the first recording keeps the task's current dates as
  // the old ones.
  void recordChange(TaskTreeNode* task, const GDateTime& newStart, const GDateTime& newEnd);
  // Every task back to its old dates, then empty.
  void restoreAll();
  // 4198 / 4199; a refusal restores the record and throws UserAbort.
  bool checkProjectDates();
  // 4210 once, then check-out, dates and mark of every task. Any failure
  // restores the record first.
  void applyAll();
  // Every entry replaces the outer record's entry of the same task; the
  // outer record keeps the dates its tasks had before it touched them.
  void mergeInto(PlanChangeInfo& outer) const;
  void clear() { fChanges.clear(); }

  // A light move records into its caller's record; it marks where it began
  // and either keeps what it recorded or rolls back to its mark (dates and
  // entries). Nested attempts share one undo log, so a chain of light moves
  // costs no more than its length.
  std::size_t beginAttempt();
  void rollbackTo(std::size_t mark);
  void endAttempt();

  std::uint32_t count() const { return std::uint32_t(fChanges.size()); }
  // Recorded tasks in the record's order (by object id).
  template <class F>
  void forEach(F f) const {
    for (const auto& [id, e] : fChanges) f(e.task, e.change);
  }

  bool light = false;

private:
  struct Entry {
    TaskTreeNode* task;
    TaskChangeInfo change;
  };
  // Keyed by object id so questions and ties come in the same order on
  // every run.
  struct Undo {
    TaskTreeNode* task;
    bool had;
    TaskChangeInfo previous;
    GDateTime start, end;
  };
  std::map<std::uint32_t, Entry> fChanges;
  Vexil::Odb::OdbStorage* fStorage;
  std::vector<Undo> fUndo;
  int fAttempts = 0;
};

// The date operations of a task. The entry points build and finish their
// own record; the try-operations are dry-run steps recording into one.
namespace PlanPropagation {
using GDateTime = Vexil::DateTime::GDateTime;
using GTimeDuration = Vexil::DateTime::GTimeDuration;

void setPlannedStart(TaskTreeNode* task, const GDateTime& start, bool keepDuration);
void setPlannedEnd(TaskTreeNode* task, const GDateTime& end, bool keepDuration);
bool setPlannedDuration(TaskTreeNode* task, const GTimeDuration& duration, std::uint8_t useWorkingTime,
                        bool keepStart);
void setUseSubTaskDates(TaskTreeNode* task, bool on);
void tryLightPlannedStart(TaskTreeNode* task, PlanChangeInfo& outer, const GDateTime& start, bool keepDuration);
void tryLightPlannedEnd(TaskTreeNode* task, PlanChangeInfo& outer, const GDateTime& end, bool keepDuration);

void tryPlannedStartTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& start, bool keepDuration);
void tryPlannedEndTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& end, bool keepDuration);
void tryPlannedStartTimeKeepDuration(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& start);
void tryPlannedTimes(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& start, const GDateTime& end);
void tryRecalcPlannedTimeBySubNodes(TaskTreeNode* task, PlanChangeInfo& record);
void trySyncPlannedDatesBySubNode(TaskTreeNode* parent, PlanChangeInfo& record, const GDateTime& start,
                                  const GDateTime& end);
void trySyncSubNodeStartTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& start);
void trySyncSubNodeEndTime(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& end);
void trySyncStartTimeChangeWithLinks(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& start);
void trySyncEndTimeChangeWithLinks(TaskTreeNode* task, PlanChangeInfo& record, const GDateTime& end);
void tryLinkAdjustStartTime(TaskTreeNode* task, PlanChangeInfo& record, bool fromEarlier, const GDateTime& date,
                            const LinkLag& lag);
void tryLinkAdjustEndTime(TaskTreeNode* task, PlanChangeInfo& record, bool fromEarlier, const GDateTime& date,
                          const LinkLag& lag);
void tryLightSyncLinks(TaskTreeNode* task, PlanChangeInfo& record);

// A date of a task using working time that lies outside every working
// interval: forward to the next interval's start, backward to the previous
// interval's end.
GDateTime snapToWorkingTime(TaskTreeNode* task, const GDateTime& date, bool useWorkingTime, bool forward);
// The target cut back by a refusal's overflow; `exhausted` when nothing of
// the move is left.
GDateTime reduceAfterRefusal(TaskTreeNode* task, const GDateTime& target, bool useWorkingTime, bool forward,
                             const GTimeDuration& overflow, bool later, bool& exhausted);
// The lag applied over the task's project calendar.
GDateTime addLag(TaskTreeNode* task, const GDateTime& date, const LinkLag& lag);
GDateTime subtractLag(TaskTreeNode* task, const GDateTime& date, const LinkLag& lag);

// Plugs links, copies and document regrouping into the task tree.
void installTaskPlanHooks();
}  // namespace PlanPropagation
