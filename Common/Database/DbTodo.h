// The to-do of one account on one task: planned, approved (to-date), booked
// and estimated efforts, the effort still to complete (ETC), the estimated
// completion date (EDC), notes, approval flags, the days of timesheet
// bookings awaiting approval, the notification register, attached documents.
#pragma once

#include <cstdint>
#include <string>

#include "DatabaseBase.h"
#include "DbNotify.h"
#include "DurationValue.h"
#include "PackedValues.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbVector.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_datetime.h"
#include "_polyvar.h"

class TaskTreeNode;
class TaskTodoList;
class TaskTimesheet;
struct TimesheetValueQuery;

// Answers what a to-do's timesheet holds: the client's timesheet access
// manager (which takes the account's records); tests install a fake.
class TimesheetAccess {
public:
  virtual ~TimesheetAccess() = default;
  // The value of a kind over the query's period for the to-do.
  virtual Vexil::Containers::PolyVar value(const Vexil::Sync::SyncObject* todo, const TimesheetValueQuery& query,
                                           std::uint16_t valueId) = 0;
  // The sum of the day's values whose kind is a time.
  virtual Vexil::DateTime::GTimeDuration dayTimeTotal(const Vexil::Sync::SyncObject* todo, std::int32_t day) = 0;
  // The manager of the to-do's account is taken and released around each
  // question (get/release).
  virtual void get(const Vexil::Sync::SyncObject*) {}
  virtual void release(const Vexil::Sync::SyncObject*) {}

  static TimesheetAccess* current();
  static void install(TimesheetAccess* access);
};

#pragma pack(push, 1)

class TodoElem : public MutableSyncObject {
  ODB_DECLARE_CLASS(TodoElem)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;
  static constexpr std::uint32_t kClassVersion = 8;
  enum Flag : std::uint8_t {
    tfApprovalRequested = 0x01,
    tfBookedByTimesheet = 0x02,
    tfInApprovalLists = 0x04,
    tfChanged = 0x08,
    tfClosed = 0x10,
  };
  enum Event { evAdded = 4096, evRemoved = 4097, evModified = 4098, evLeftList = 4099, evSwitchBooking = 4207 };

  // For the account on the task; in the account's to-do list's group. The
  // caller adds it to the account's list.
  TodoElem(SyncObject* account, TaskTreeNode* task, std::uint8_t type, SyncObject* assignedBy);
  // From a template assignment: its type, notes and planned effort.
  struct FromTemplate {};
  TodoElem(FromTemplate, SyncObject* account, TaskTreeNode* task, SyncObject* templateAssignment,
           SyncObject* assignedBy);
  explicit TodoElem(Vexil::Odb::OdbVtblTag tag);
  ~TodoElem() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // Marks it changed when someone other than its account changes it.
  void markModified() override;

  // ---- fields ----
  SyncObject* account() const { return fAccount.get(); }
  SyncObject* assignedBy() const { return fAssignedBy.get(); }
  std::uint8_t getAssignType() const { return fType; }
  std::uint8_t flags() const { return fFlags; }
  TaskTodoList* taskTodoList() const { return fTaskTodoList.get(); }
  // "fid!=0" without a task list.
  TaskTreeNode* getTask() const;
  DurationValue plannedEffort() const { return fPlanned; }
  DurationValue getToDateEffort() const { return fToDate; }
  DurationValue bookedEffort() const { return fBooked; }
  DurationValue getEstimatedEffort() const { return fEstimated; }
  DurationValue etc() const { return fEtc; }
  GDateTime edc() const { return fEdc; }
  Vexil::String::String notes() const { return fNotes.c_str(); }
  Vexil::String::String notesText() const { return notes(); }
  TaskTimesheet* timesheet() const { return fTimesheet.get(); }
  TodoNotifyRegisterList* notifyRegister() const { return fNotify.get(); }
  GDateTime getTaskPlannedStart() const;
  int compareTaskPlannedStart(const GDateTime& date) const;
  std::uint32_t pendingDayCount() const { return fPendingDays.size(); }
  GDateTime pendingDay(std::uint32_t index) const { return fPendingDays.at(index); }

  bool isApprovalRequested() const { return fFlags & tfApprovalRequested; }
  bool isBookedByTimesheet() const { return fFlags & tfBookedByTimesheet; }
  bool isInApprovalLists() const { return fFlags & tfInApprovalLists; }
  bool isChanged() const { return fFlags & tfChanged; }
  bool isClosed() const { return fFlags & tfClosed; }
  bool isArchived() const { return isClosed(); }

  // ---- setters ----
  void setPlannedEffort(const DurationValue& value);
  void setToDateEffort(const DurationValue& value);
  void setEstimatedEffort(const DurationValue& value);
  void acceptETC();
  void setETC(const DurationValue& value);
  void setBookedEffort(const DurationValue& value);
  void setEstimatedCompletion(const GDateTime& date);
  void approveEDC();
  void setNotes(const char* text);
  // The flags the views and the account's lists write: no change mark.
  void setChanged();
  void clearUnread();
  void setClosed(bool closed);
  std::uint8_t requestedState() const { return fReserved[0]; }
  void setRequestedState(std::uint8_t state);
  void setStateChangePending(bool pending) { setApprovalRequested(pending); }

  // ---- notify register, documents ----
  void addNotifyRegister(SyncObject* object, std::uint32_t kind);
  std::uint32_t attachedDocumentCount() const;
  SyncObject* attachedDocument(std::uint32_t index) const;
  void attachDocument(SyncObject* document);
  void detachDocument(SyncObject* document);

  // ---- timesheet booking and approval ----
  void setTimesheetValue(std::int32_t day, const GTimeDuration& change);
  void approveTimesheet(std::int32_t day);
  void approveAllTimesheet();
  void approveBookedEffort();
  void setApprovalRequested(bool on);
  bool needsApproval() const;
  bool isETCChanged() const;
  bool isEDCChanged() const;
  void checkApprovalList();
  void clearApprovalList();
  bool isTimesheetDayPending(std::int32_t day) const;
  bool isTimesheetDayApproved(std::int32_t day) const;
  // The time to-date holds twice: approvals of days that were no longer
  // pending (which older versions counted again) took it off booked and
  // added it to to-date. Zero for sound figures. Approving all puts such
  // figures right: it adds booked, which is short by this time, to to-date.
  GTimeDuration timesheetTimeCountedTwice() const;
  void ensureTimesheet();
  Vexil::Containers::PolyVar getTimesheetValue(const TimesheetValueQuery& query, std::uint16_t valueId) const;

  // The relation's side: the task list's own bookkeeping.
  void clearTaskTodoList() { fTaskTodoList.setId(0); }

  static void upgradeImage(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct TodoLayout;
  void init(SyncObject* account, TaskTreeNode* task, std::uint8_t type, SyncObject* assignedBy);
  void ensureTaskStarted();
  void startTaskForDay(std::int32_t day);
  void changeBookedEffort(const DurationValue& value);
  void relistWhereMissing();
  void setEstimatedInside(const DurationValue& value);
  void setToDateInside(const DurationValue& value);
  void raiseOnAccount(int code);
  void dropProjectTransients();
  // Approvers: the accounts of the project's access list, last first.
  template <class Visit>
  void forEachApprover(Visit&& visit) const;

  Vexil::Odb::OdbObjPtr<SyncObject, 0> fAccount;
  std::uint8_t fType;
  std::uint8_t fFlags;
  std::uint8_t fReserved[2];
  Vexil::Odb::OdbObjPtr<TaskTodoList, 0> fTaskTodoList;
  DurationValue fPlanned;
  DurationValue fToDate;
  DurationValue fBooked;
  DurationValue fEstimated;
  Vexil::Odb::OdbString fNotes;
  PackedDateTime fEdc;
  Vexil::Odb::OdbObjPtr<TodoNotifyRegisterList, 1> fNotify;
  DurationValue fEtc;
  Vexil::Odb::OdbObjPtr<TaskTimesheet, 1> fTimesheet;
  std::uint32_t fReservedWord;
  Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncObjPtrVectorBase, 1> fDocuments;
  Vexil::Odb::OdbSortedVector<Vexil::DateTime::GDateTime, Vexil::DateTime::GDateTime, 0> fPendingDays;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fAssignedBy;
};

#pragma pack(pop)

static_assert(sizeof(TodoElem) == 148, "144-byte image + 4");
