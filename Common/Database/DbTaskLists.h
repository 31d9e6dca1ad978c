// What a task owns besides its subtasks: its assignments (accounts put on the
// task under a condition) and its to-do list (the to-dos on the task, their
// effort totals summed up the tree, the estimated completion date, and on a
// template task the template assignments).
#pragma once

#include <cstdint>

#include "DatabaseBase.h"
#include "DurationValue.h"
#include "PackedValues.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_SyncObject.h"
#include "_datetime.h"
#include "_polyvar.h"

class TaskTreeNode;
class TaskAssignment;
class TodoElem;
struct TimesheetValueQuery;

#pragma pack(push, 1)

class TaskAssignments : public MutableSyncObject {
  ODB_DECLARE_CLASS(TaskAssignments)

public:
  explicit TaskAssignments(TaskTreeNode* task);
  explicit TaskAssignments(Vexil::Odb::OdbVtblTag tag) : MutableSyncObject(tag), fList(tag), fTask(tag) {}
  // Deletes every assignment, last first.
  ~TaskAssignments() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fList.size(); }
  TaskAssignment* at(std::uint32_t index) const { return fList.at(index); }
  TaskTreeNode* task() const { return fTask.get(); }
  void deleteAll();
  // The relation's sides (an assignment enters and leaves through these).
  void enter(TaskAssignment* assignment);
  void leave(TaskAssignment* assignment);

private:
  friend struct TaskListsLayout;
  Vexil::Odb::OdbObjPtrVector<TaskAssignment> fList;
  Vexil::Odb::OdbObjPtr<TaskTreeNode, 0> fTask;
};

class TaskAssignment : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TaskAssignment)

public:
  enum Type : std::uint8_t {
    atNow = 0,
    atWhenCompleted = 1,
    atWhenApproved = 2,
    atStartedLate = 3,
    atFinishedLate = 4,
    atWhenStarts = 5,
  };

  // In the task's group, at the end of the task's list.
  TaskAssignment(TaskTreeNode* task, SyncObject* account, std::uint8_t type, SyncObject* assignedBy);
  explicit TaskAssignment(Vexil::Odb::OdbVtblTag tag)
      : SyncObject(tag), fAccount(tag), fAssignments(tag), fAssignedBy(tag) {}
  // Event 4097 through the task's root (when there is one), out of the list.
  ~TaskAssignment() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  SyncObject* account() const { return fAccount.get(); }
  SyncObject* assignedBy() const { return fAssignedBy.get(); }
  std::uint8_t getAssignType() const { return fAssignType; }
  // "fid!=0" without a list.
  TaskAssignments* list() const { return fAssignments.operator->(); }
  // The list's id, for a check of its class before any use.
  std::uint32_t listId() const { return fAssignments.getId(); }
  TaskTreeNode* task() const;
  bool isConditionMet() const;

private:
  friend struct TaskListsLayout;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fAccount;
  std::uint8_t fAssignType;
  std::uint8_t fReserved[3];
  Vexil::Odb::OdbObjPtr<TaskAssignments, 0> fAssignments;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fAssignedBy;
};

// The conditions of the assignment types ("Internal error. Contact
// developer." for a type beyond 5).
bool isAssignmentConditionMet(const TaskTreeNode* task, std::uint8_t type);

class TemplateAssignmentList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TemplateAssignmentList)

public:
  explicit TemplateAssignmentList(std::uint32_t g) : SyncObject(g) {}
  explicit TemplateAssignmentList(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fItems(tag) {}
  ~TemplateAssignmentList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t size() const { return fItems.size(); }
  SyncObject* at(std::uint32_t index) const { return fItems.at(index); }
  // Into the list and the list's group.
  void append(SyncObject* templateAssignment);

private:
  friend struct TaskListsLayout;
  Vexil::Odb::OdbPtrVector<SyncObject, 1> fItems;
};

class TaskTodoList : public MutableSyncObject {
  ODB_DECLARE_CLASS(TaskTodoList)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  static constexpr std::uint32_t kClassVersion = 3;
  static constexpr int kEventChooseAccount = 4208;

  explicit TaskTodoList(TaskTreeNode* task);
  explicit TaskTodoList(Vexil::Odb::OdbVtblTag tag)
      : MutableSyncObject(tag), fList(tag), fTask(tag), fTemplateAssignments(tag) {}
  // Deletes the template assignments; the to-dos stay (without a task list).
  ~TaskTodoList() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void copyAfterAssign(OdbObject* source, void* context) override;

  TaskTreeNode* task() const { return fTask.get(); }
  std::uint32_t size() const { return fList.size(); }
  TodoElem* at(std::uint32_t index) const { return fList.at(index); }
  DurationValue plannedEffort() const { return fPlannedEffort; }
  DurationValue actualEffort() const { return fActualEffort; }
  DurationValue etcEffort() const { return fEtcEffort; }
  GDateTime edc() const { return fEstimatedCompletion; }
  TemplateAssignmentList* templateAssignments() const;

  // Each adds the difference here and in every ancestor's list.
  void addPlannedEffort(const DurationValue& difference);
  void addActualEffort(const DurationValue& difference);
  void addEtcEffort(const DurationValue& difference);
  // The list's and every to-do's.
  void setEstimatedCompletion(const GDateTime& date);
  // The list's only.
  void setOwnEstimatedCompletion(const GDateTime& date);
  void destroyAllLinks();
  Vexil::Containers::PolyVar sumTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId) const;
  void instantiateTemplate(TaskTodoList* templateList, const void* context);

  // The relation's sides (a to-do enters and leaves through these).
  void enter(TodoElem* todo);
  void leave(TodoElem* todo);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TaskListsLayout;
  enum Total { tPlanned, tActual, tEtc };
  void addTotal(Total which, const DurationValue& difference);

  Vexil::Odb::OdbObjPtrVector<TodoElem> fList;
  Vexil::Odb::OdbObjPtr<TaskTreeNode, 0> fTask;
  DurationValue fPlannedEffort;
  DurationValue fActualEffort;
  DurationValue fEtcEffort;
  PackedDateTime fEstimatedCompletion;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fTemplateAssignments;
};

#pragma pack(pop)

// Every size is the wire image + 4 (the 64-bit table pointer).
static_assert(sizeof(TaskAssignments) == 49);
static_assert(sizeof(TaskAssignment) == 48);
static_assert(sizeof(TemplateAssignmentList) == 44);
static_assert(sizeof(TaskTodoList) == 97);
