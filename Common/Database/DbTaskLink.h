// A dependency between two tasks of a project: the earlier task's start or
// end ties the later task's start or end, at a lag. The later task's
// predecessor list owns the link; the earlier task's successor list only
// refers to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DurationValue.h"
#include "_SyncObject.h"
#include "_datetime.h"

class PlanChangeInfo;
class TaskTreeNode;

#pragma pack(push, 1)
class TaskLink : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TaskLink)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;

  enum Type : std::uint8_t { StartToStart = 0, StartToEnd = 1, EndToStart = 2, EndToEnd = 3 };

  // In the earlier task's group; only insertPredecessorAt creates links.
  TaskLink(TaskTreeNode* earlier, TaskTreeNode* later, std::uint8_t type, const GTimeDuration& lag,
           std::uint8_t working, std::uint8_t unit);
  explicit TaskLink(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fFromTask(tag), fToTask(tag) {}
  ~TaskLink() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // Keeps the copy only when both of its tasks were copied.
  void copyAfterAssign(OdbObject* source, void* context) override;

  TaskTreeNode* fromTask() const { return fFromTask.get(); }
  TaskTreeNode* toTask() const { return fToTask.get(); }
  std::uint8_t linkType() const { return fType; }
  LinkLag lag() const { return fLag; }
  // The lag in the earlier task's project words ("2ed", "2d").
  std::string lagText() const;
  // The client's name of a link type ("End To Start").
  static const char* typeName(std::uint8_t type);

  // Out of both tasks' lists, then deleted.
  void deleteThis();

  // A task's new date handed to the link: the other task follows.
  void tryLightSyncStart(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& start);
  void tryLightSyncEnd(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& end);
  void trySyncStartTimeChange(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& start);
  void trySyncEndTimeChange(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& end);

private:
  // The light follow of the other end after `changed` moved its start or end.
  void tryLightFollow(PlanChangeInfo& record, TaskTreeNode* changed, const GDateTime& d, bool startChanged);
  friend struct TaskLinkLayout;
  bool isEarlier(TaskTreeNode* changed) const;

  Vexil::Odb::OdbObjPtr<TaskTreeNode, 0> fFromTask;
  Vexil::Odb::OdbObjPtr<TaskTreeNode, 0> fToTask;
  std::uint8_t fType = 0;
  std::uint8_t fReserved[3] = {};
  LinkLag fLag;
};
#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Object offsets are the wire offsets + 4 (the table pointer).
struct TaskLinkLayout {
  static constexpr std::size_t fromTask = offsetof(TaskLink, fFromTask);
  static constexpr std::size_t toTask = offsetof(TaskLink, fToTask);
  static constexpr std::size_t type = offsetof(TaskLink, fType);
  static constexpr std::size_t lag = offsetof(TaskLink, fLag);
};
#pragma GCC diagnostic pop
static_assert(TaskLinkLayout::fromTask == 32 && TaskLinkLayout::toTask == 36 && TaskLinkLayout::type == 40 &&
              TaskLinkLayout::lag == 44);
static_assert(sizeof(TaskLink) == 64, "60-byte image + 4");

// The task operations on links, working on the later task.
namespace TaskLinks {
// Creates the link, lists it at both tasks and moves the later task so the
// link holds; returns 1.
int insertPredecessorAt(TaskTreeNode* task, std::uint32_t index, TaskTreeNode* predecessor, std::uint8_t type,
                        const LinkLag& lag);
// The lag parsed in the task's project words.
int addPredecessor(TaskTreeNode* task, TaskTreeNode* predecessor, std::uint8_t type, const char* lagText);
void replacePredecessor(TaskTreeNode* task, std::uint32_t index, TaskTreeNode* predecessor, std::uint8_t type,
                        const LinkLag& lag);
void destroyPredecessor(TaskTreeNode* task, std::uint32_t index);
void destroyPredecessor(TaskTreeNode* task, TaskLink* link);
void removeSuccessor(TaskTreeNode* task, TaskLink* link);
TaskLink* predecessorLink(const TaskTreeNode* task, std::uint32_t index);
TaskLink* successorLink(const TaskTreeNode* task, std::uint32_t index);
}  // namespace TaskLinks
