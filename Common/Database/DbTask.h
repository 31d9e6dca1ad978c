// The task tree: nodes with planned dates, options, notes, PBS code, an
// estimated effort summed up the tree, documents, links, and three owned
// companions (assignments, to-do list, progress record); the root that knows
// its project; the progress record with the state changes.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "DatabaseBase.h"
#include "DbCustomDetails.h"
#include "DurationValue.h"
#include "InProjCheckoutable.h"
#include "PackedValues.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbTree.h"
#include "_datetime.h"
#include "_exceptions.h"
#include "_polyvar.h"

class TaskAssignments;
class TaskAssignment;
class TaskTodoList;
class TaskTreeNode;
class TaskTreeNodeExtra;
class TaskTreeRoot;
class TaskStateDescr;
class TaskStateModel;
struct TimesheetValueQuery;

#pragma pack(push, 1)

class TaskTreeNodeBase : public Vexil::Odb::TreeNodeT<InProjCheckoutable, TaskTreeNode, TaskTreeRoot> {
  ODB_DECLARE_CLASS(TaskTreeNodeBase)
  using Base = Vexil::Odb::TreeNodeT<InProjCheckoutable, TaskTreeNode, TaskTreeRoot>;

public:
  TaskTreeNodeBase() = default;
  explicit TaskTreeNodeBase(Vexil::Odb::OdbVtblTag tag) : Base(tag) {}
  ~TaskTreeNodeBase() override = default;

protected:
  friend class TaskTreeNode;
};

class TaskTreeNode : public TaskTreeNodeBase {
  ODB_DECLARE_CLASS(TaskTreeNode)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;
  using PolyVar = Vexil::Containers::PolyVar;

  // 11: documents and predecessors are owning again (tasks stored at 10
  // may hold them in non-owning vectors).
  static constexpr std::uint32_t kClassVersion = 11;
  static constexpr int kEventModified = 4098;

  enum Flag : std::uint32_t {
    tfSummary = 1u << 0,
    tfEndMilestone = 1u << 1,
    tfStartMilestone = 1u << 2,
    tfSummedEffort = 1u << 3,
    tfNoReschedule = 1u << 4,
    tfDatesFromSubtasks = 1u << 5,
    tfAutoDuration = 1u << 6,
    tfEdcPending = 1u << 7,
    tfCopyPending = 1u << 29,
    tfStartGuard = 1u << 30,
    tfEndGuard = 1u << 31,
  };

  class TaskException : public Vexil::Exceptions::UserExceptionT<int> {
  public:
    using UserExceptionT<int>::UserExceptionT;
  };
  class CantChangeApprovedTask : public TaskException {
  public:
    CantChangeApprovedTask(const GTimeDuration& overflow, TaskTreeNode* task);
    GTimeDuration changeOverflow;
    TaskTreeNode* task;
  };
  class CantAdjustLink : public CantChangeApprovedTask {
  public:
    using CantChangeApprovedTask::CantChangeApprovedTask;
  };
  class ZeroDuration : public TaskException {
  public:
    ZeroDuration();
  };
  class CircularLinkError : public TaskException {
  public:
    explicit CircularLinkError(TaskTreeNode* task);
    TaskTreeNode* task;
  };

  // Links and plan moves belong to the planning unit; until it plugs in,
  // a copied subtree moves by shifting its dates and a link is deleted as
  // an object.
  struct PlanHooks {
    // Moves the task to `start` keeping its duration (and its subtasks).
    void (*moveKeepingDuration)(TaskTreeNode* task, const GDateTime& start) = nullptr;
    // Widens the parent to cover the child's end.
    void (*syncParentWithChild)(TaskTreeNode* parent, TaskTreeNode* child) = nullptr;
    // TaskLink::deleteThis.
    void (*deleteLink)(Vexil::Sync::SyncObject* link) = nullptr;
    // TaskDocument::regroupContent.
    void (*regroupDocumentContent)(InProjCheckoutable* document) = nullptr;
  };
  static void setPlanHooks(const PlanHooks& hooks);

  // With its assignments, to-do list and progress record; checked out for
  // the logged-in account.
  TaskTreeNode();
  explicit TaskTreeNode(Vexil::Odb::OdbVtblTag tag);
  ~TaskTreeNode() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void copyAfterAssign(OdbObject* source, void* context) override;
  void markModified() override;
  bool checkin(bool keep) override;
  Project* getProject() const override;
  bool checkoutInProject(std::uint32_t accountId, std::uint32_t value, bool writeLog) override;
  void beforeSubNodesChange() override { ensureCheckedOut(); }
  void subNodeAdded(TaskTreeNode* child) override;
  virtual std::string getPath() const;

  // ---- fields ----
  GDateTime plannedStart() const { return fPlannedStart; }
  GDateTime plannedEnd() const { return fPlannedEnd; }
  // Normalised (milliseconds within a day).
  GTimeDuration getPlannedSpan() const;
  std::uint32_t flags() const { return fFlags; }
  bool hasFlag(Flag flag) const { return (fFlags & flag) != 0; }
  Vexil::String::String notes() const { return fNotes.c_str(); }
  Vexil::String::String pbs() const { return fPbs.c_str(); }
  Vexil::String::String ref() const { return fRef.c_str(); }
  bool useWorkingTime() const { return fUseWorkingTime != 0; }
  std::uint8_t durationUnit() const { return fDurationUnit; }
  DurationValue estimatedEffort() const { return fEstimatedEffort; }
  TaskAssignments* assignments() const { return fAssignments.get(); }
  TaskTodoList* todoList() const { return fTodoList.get(); }
  TaskTreeNodeExtra* getExtra() const { return fExtra.get(); }
  std::uint32_t assignmentCount() const;
  TaskAssignment* assignment(std::uint32_t index) const;

  // ---- option setters (check-out, value, mark) ----
  void setSummary(bool on) { setFlag(tfSummary, on); }
  void setEndMilestone(bool on) { setFlag(tfEndMilestone, on); }
  void setStartMilestone(bool on) { setFlag(tfStartMilestone, on); }
  void setNoReschedule(bool on) { setFlag(tfNoReschedule, on); }
  void setNotes(const char* text);
  void setRef(const char* text);
  void setPbs(const char* text);
  void setUseWorkingTime(bool on);
  void setDurationUnit(std::uint8_t unit);
  // The planning unit's writes (no check-out here: its caller did it).
  void setPlannedDates(const GDateTime& start, const GDateTime& end);
  void setFlagBits(std::uint32_t bits, bool on) { fFlags = on ? (fFlags | bits) : (fFlags & ~bits); }
  // Working time between the planned dates, or calendar time.
  void recomputeSpan();

  // ---- tree ----
  int indexOfSubNode(std::uint32_t id) const;
  // Exchanges sub-task `index` with its neighbour above or below (both must
  // be sub-tasks, else the vector's `index<fSize` fails); checks the task
  // out and marks it, so the new order is sent.
  void moveSubTask(std::uint32_t index, bool up);
  void deleteThis();
  void removeAllLinks(bool keepLinks);
  bool recursiveCheckout(std::uint32_t accountId, std::uint32_t value);
  void recursiveOverrideCheckin();
  bool isSubtreeCheckedOutByOther() const;
  std::string getFullPbsCode() const;
  // The PBS number of a sub-task just added last: the number of sub-tasks
  // (the child counted), or, when another sub-task already has it (one
  // removed or pasted before), the next number none has.
  std::string pbsForAddedSubTask(const TaskTreeNode* child) const;
  void setGroupIdDeep(std::uint32_t g);
  void fixRootAndLevel();
  void collectTodoAccounts(std::set<std::uint32_t>& accounts) const;
  PolyVar sumTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId) const;

  // ---- documents ----
  std::uint32_t documentCount() const { return fDocuments.size(); }
  InProjCheckoutable* document(std::uint32_t index) const { return fDocuments.at(index); }
  void addDocument(InProjCheckoutable* document);
  void removeDocument(std::uint32_t index);
  void removeDocumentById(std::uint32_t id);
  // Checks the task out and marks it, so the new order is sent.
  void moveDocument(std::uint32_t index, bool up);
  void regroupDocumentContents();

  // ---- links (owned by the later task) ----
  std::uint32_t predecessorCount() const { return fPredecessors.size(); }
  SyncObject* predecessor(std::uint32_t index) const { return fPredecessors.at(index); }
  std::uint32_t successorCount() const { return fSuccessors.size(); }
  SyncObject* successor(std::uint32_t index) const { return fSuccessors.at(index); }
  void appendPredecessorLink(SyncObject* link, std::uint32_t index);
  void appendSuccessorLink(SyncObject* link);
  void dropSuccessorEntry(SyncObject* link);
  void dropPredecessorEntry(SyncObject* link);

  // ---- effort ----
  void setEstimatedEffort(const DurationValue& value);
  void addEstimatedEffort(const DurationValue& difference);

  // ---- assignments ----
  TaskAssignment* createAssignment(SyncObject* account, std::uint8_t type, SyncObject* assignedBy);

  // ---- progress (through the record) ----
  std::uint8_t progressState() const;
  GDateTime actualStart() const;
  GDateTime actualEnd() const;
  TaskStateModel* getStateModel() const;
  const TaskStateDescr* getStateDescr() const;
  std::string getStateName() const;
  bool isPlanning() const;
  bool isInactive() const;
  bool isActive() const;
  bool isClosed() const;
  bool isStarted() const;
  void setProgressState(std::uint8_t state, bool applyToSubtasks);

  // Each build's hook (DbTaskUpgradeClient.cpp, DbTaskUpgradeServer.cpp)
  // runs upgradeSteps.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);
  // The values of the project's extra details.
  DbCustomDetails& detailValues() { return fDetailValues; }
  const DbCustomDetails& detailValues() const { return fDetailValues; }
  // The detail values' bytes (a stored task of version 4 or older kept its
  // actual dates in the first 8).
  std::uint8_t* detailValueBytes() { return reinterpret_cast<std::uint8_t*>(&fDetailValues); }
  std::uint32_t& legacyStateField() { return fLegacyState; }

protected:
  friend struct TaskLayout;
  friend class TaskTreeRoot;
  void setFlag(Flag flag, bool on);
  // The steps of a stored task's upgrade. The progress states' renumbering
  // and the removal of values of details that are gone apply only when
  // `masterCopy` is set (the task is not a copy of another storage's).
  static void upgradeSteps(TaskTreeNode* task, std::uint32_t storedVersion, bool masterCopy);
  void replaceEstimatedEffort(const DurationValue& value);
  void startEffortSum(const DurationValue& value);

  std::uint16_t fUnused0;
  Vexil::Odb::OdbString fNotes;
  PackedDateTime fPlannedStart;
  PackedDateTime fPlannedEnd;
  DbCustomDetails fDetailValues;
  std::uint32_t fUnused1;
  std::uint32_t fFlags;
  std::uint32_t fLegacyState;
  std::uint32_t fUnused2;
  std::uint8_t fUseWorkingTime;
  std::int16_t fUnused3;
  std::uint8_t fUnused4;
  std::uint8_t fDurationUnit;
  std::int16_t fUnused5;
  std::uint8_t fUnused6;
  Vexil::Odb::OdbObjPtrVector<InProjCheckoutable> fDocuments;
  Vexil::Odb::OdbObjPtrVector<SyncObject> fPredecessors;
  Vexil::Odb::OdbObjPtrVector<SyncObject> fSuccessors;
  PackedTimeDuration fPlannedSpan;
  Vexil::Odb::OdbObjPtr<TaskAssignments, 1> fAssignments;
  Vexil::Odb::OdbObjPtr<TaskTodoList, 1> fTodoList;
  Vexil::Odb::OdbObjPtr<TaskTreeNodeExtra, 1> fExtra;
  Vexil::Odb::OdbString fPbs;
  Vexil::Odb::OdbString fRef;
  DurationValue fEstimatedEffort;
};

class TaskTreeRootBase : public Vexil::Odb::TreeRootT<InProjCheckoutable, TaskTreeNode, TaskTreeRoot> {
  ODB_DECLARE_CLASS(TaskTreeRootBase)
  using Base = Vexil::Odb::TreeRootT<InProjCheckoutable, TaskTreeNode, TaskTreeRoot>;

public:
  TaskTreeRootBase() = default;
  explicit TaskTreeRootBase(Vexil::Odb::OdbVtblTag tag) : Base(tag) {}
  ~TaskTreeRootBase() override = default;
};

class TaskTreeRoot : public TaskTreeRootBase {
  ODB_DECLARE_CLASS(TaskTreeRoot)

public:
  // In a group of its own: "Project Tasks", from (0, 0) to year 999999.
  explicit TaskTreeRoot(Project* project);
  explicit TaskTreeRoot(Vexil::Odb::OdbVtblTag tag) : TaskTreeRootBase(tag), fProject(tag) {}
  ~TaskTreeRoot() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  Project* getProject() const override { return fProject.get(); }
  std::string getPath() const override;
  void setProject(Project* project);

private:
  friend struct TaskLayout;
  Vexil::Odb::OdbObjPtr<Project, 0> fProject;
};

// The answers the user interface fills in for the state-change questions.
struct StateChangeAnswer {
  TaskTreeNode* task = nullptr;
  std::uint8_t applyToSubtasks = 0;
};
struct StateDateAnswer {
  TaskTreeNode* task = nullptr;
  std::uint8_t applyToSubtasks = 0;
  Vexil::DateTime::GDateTime date;
  std::uint8_t confirm = 0;
  std::uint8_t askDate = 1;
  std::uint8_t usePlannedDates = 0;
};
struct StateDatesAnswer {
  TaskTreeNode* task = nullptr;
  std::uint8_t applyToSubtasks = 0;
  Vexil::DateTime::GDateTime start;
  Vexil::DateTime::GDateTime end;
  std::uint8_t unused = 0;
  std::uint8_t usePlannedDates = 0;
};

class TaskTreeNodeExtra : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TaskTreeNodeExtra)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  static constexpr std::uint32_t kClassVersion = 2;
  enum Event {
    evStart = 4200,
    evCloseActive = 4201,
    evCloseInactive = 4202,
    evStateChange = 4203,
    evStateChanged = 4209,
  };

  explicit TaskTreeNodeExtra(TaskTreeNode* task);
  explicit TaskTreeNodeExtra(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fAccessRights(tag), fTask(tag) {}
  ~TaskTreeNodeExtra() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void copyAfterAssign(OdbObject* source, void* context) override;
  void markModified() override;

  TaskTreeNode* task() const { return fTask.get(); }
  std::uint8_t stateIndex() const { return fState; }
  GDateTime actualStart() const { return fActualStart; }
  GDateTime actualEnd() const { return fActualEnd; }
  SyncObject* accessRights() const { return fAccessRights.get(); }
  const TaskStateDescr* stateDescr() const;
  // The group of the current state (0 planning ... 3 closed).
  std::uint8_t group() const;

  bool isPlanning() const { return group() == 0; }
  bool isInactive() const { return group() == 1; }
  bool isActive() const { return group() == 2; }
  bool isClosed() const { return group() == 3; }
  bool isPlanApproved() const { return group() != 0; }
  bool isStarted() const { return group() > 1; }
  bool isBeyondActive() const { return group() > 2; }
  bool startedLate() const;
  bool finishedLate() const;
  bool isOverdue() const;

  void _progressState(std::uint8_t state, GDateTime start, GDateTime end, bool ask, bool apply, bool usePlanned);
  void setProgressState(std::uint8_t state, bool apply) { _progressState(state, {}, {}, true, apply, false); }
  bool approvePlan();
  bool startWork(const GDateTime& start);
  std::uint8_t setActualStart(const GDateTime& start);
  void clearAccessRights();
  // Creates the list on first use.
  void setAccessRight(std::uint32_t accountId, std::uint32_t right);
  void convertAssignments();

  // The upgrade of a stored task writes these directly.
  void setUpgradedState(std::uint8_t state, const GDateTime& start, const GDateTime& end);
  void setTask(TaskTreeNode* task) { fTask.setId(task ? task->getId() : 0); }

private:
  friend struct TaskLayout;
  const TaskStateDescr* descrAt(std::uint8_t index) const;

  Vexil::Odb::OdbObjPtr<SyncObject, 1> fAccessRights;
  std::uint8_t fState;
  Vexil::Odb::OdbObjPtr<TaskTreeNode, 0> fTask;
  PackedDateTime fActualStart;
  PackedDateTime fActualEnd;
};

#pragma pack(pop)

// Every size is the wire image + 4 (the 64-bit table pointer).
static_assert(sizeof(TaskTreeNodeBase) == 70);
static_assert(sizeof(TaskTreeNode) == 207);
static_assert(sizeof(TaskTreeRootBase) == 207);
static_assert(sizeof(TaskTreeRoot) == 211);
static_assert(sizeof(TaskTreeNodeExtra) == 57);

// Formats a model event's date for the project log (the user's default
// date-time text); replaceable by the client frame and tests.
using LogDateFormatter = std::string (*)(const Vexil::DateTime::GDateTime& value);
void setLogDateFormatter(LogDateFormatter formatter);
std::string formatLogDate(const Vexil::DateTime::GDateTime& value);
