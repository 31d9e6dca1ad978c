// A project: its options, working-time calendar, task tree, change log and
// the display attributes of its tasks, with the state models its tasks and
// documents use; its options (unit words, day and week lengths, dates,
// managers, default view, custom-detail values); the task display attributes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "CustomDetails.h"
#include "DatabaseBase.h"
#include "PackedValues.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbVector.h"
#include "_SyncObject.h"
#include "_datetime.h"
#include "_string.h"

class ProjectOptions;
class ProjectView;
class TaskAttributes;
class TaskStateModel;
class DocStateModel;
class TaskTreeNode;
class TaskTreeRoot;
class WorkingTime;

#pragma pack(push, 1)

class Project : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(Project)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;

  static constexpr std::uint32_t kClassVersion = 12;
  static constexpr int kEventSubtreeHeldByOthers = 4205;
  static constexpr int kEventNotOnServer = 4206;
  enum Flags : std::uint8_t { pfOnServer = 0x01, pfBau = 0x02 };

  // The accounts that have a to-do on a task of the project (ids).
  class TRANSIENT_FIELDS : public Vexil::Odb::OdbObject::TRANSIENT_FIELDS {
  public:
    std::set<std::uint32_t> accountsWithTodos;
  };

  // In group g (the caller made it), with calendar, task tree, options, log,
  // the database's first state models and the log entry of its creation.
  explicit Project(std::uint32_t g);
  explicit Project(Vexil::Odb::OdbVtblTag tag);
  ~Project() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void copyAfterAssign(OdbObject* source, void* context) override;
  void onAssignMaster(std::uint32_t id, std::uint32_t masterId) override;

  Vexil::String::String name() const { return fName.c_str(); }
  ProjectOptions* options() const { return fOptions.get(); }
  WorkingTime* workingTime() const { return fWorkingTime.get(); }
  TaskTreeRoot* taskTreeRoot() const { return fTaskTreeRoot.get(); }
  TaskAttributes* taskAttributes() const { return fTaskAttributes.get(); }
  TaskStateModel* taskStateModel() const { return fTaskStateModel.get(); }
  DocStateModel* docStateModel() const { return fDocStateModel.get(); }
  SyncObject* rawLog() const { return fRawLog.get(); }
  SyncObject* folder() const { return fFolder.get(); }
  bool isOnServer() const { return fFlags & pfOnServer; }
  bool isBau() const { return fFlags & pfBau; }

  void setName(const char* text);
  void setBau(bool on);
  void setTaskStateModel(TaskStateModel* model);
  void setDocStateModel(DocStateModel* model);
  void setOnServer();
  // The folder's side of filing (the folder keeps the project in its list).
  void setFolder(SyncObject* folder);

  GTimeDuration workingDuration(const GDateTime& from, const GDateTime& to) const;
  void changeWorkingTime(const WorkingTime& source);

  // Message `n` (the language file's text or `builtIn`) with the arguments
  // filled in as texts, with the logged-in account, into the raw log.
  void addLogEntry(std::uint8_t kind, int n, const char* builtIn, std::initializer_list<std::string> args);

  // Before deletion: 4205 when others hold tasks, the tree's links to the
  // outside, the access rights.
  void removeAllLinks();
  // The copy of a template: own groups for the calendar and options, a
  // fresh log, fresh document content groups.
  void postTemplateCreate();
  TRANSIENT_FIELDS& transientFields();

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ProjectLayout;
  friend struct ProjectUpgrade;

  Vexil::Odb::OdbObjPtr<ProjectOptions, 1> fOptions;
  Vexil::Odb::OdbObjPtr<WorkingTime, 1> fWorkingTime;
  Vexil::Odb::OdbObjPtr<TaskTreeRoot, 1> fTaskTreeRoot;
  Vexil::Odb::OdbString fName;
  std::uint8_t fFlags;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fFolder;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fRawLog;
  Vexil::Odb::OdbObjPtr<TaskStateModel, 0> fTaskStateModel;
  Vexil::Odb::OdbObjPtr<TaskAttributes, 1> fTaskAttributes;
  Vexil::Odb::OdbObjPtr<DocStateModel, 0> fDocStateModel;
};

class ProjectOptions : public MutableSyncObject {
  ODB_DECLARE_CLASS(ProjectOptions)

public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;
  static constexpr std::uint32_t kClassVersion = 7;
  static constexpr std::uint32_t kNoRight = 4;

  // In the project's group: "m", "h", "d", "w", 8 h, 40 h, ".".
  explicit ProjectOptions(Project* project);
  explicit ProjectOptions(Vexil::Odb::OdbVtblTag tag);
  ~ProjectOptions() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String minuteUnit() const { return fMinuteUnit.c_str(); }
  Vexil::String::String hourUnit() const { return fHourUnit.c_str(); }
  Vexil::String::String dayUnit() const { return fDayUnit.c_str(); }
  Vexil::String::String weekUnit() const { return fWeekUnit.c_str(); }
  Vexil::String::String pbsSeparator() const { return fPbsSeparator.c_str(); }
  Vexil::String::String company() const { return fCompany.c_str(); }
  Vexil::String::String details() const { return fDetails.c_str(); }
  GTimeDuration workingDayDuration() const { return fWorkingDay; }
  GTimeDuration workingWeekDuration() const { return fWorkingWeek; }
  GDateTime startDate() const { return fStartDate; }
  GDateTime finishDate() const { return fFinishDate; }
  ProjectView* defaultView() const { return fDefaultView.get(); }
  SyncObject* publicGroup() const { return fPublicGroup.get(); }
  SyncObject* accountParams() const { return fAccountParams.get(); }
  SyncObject* accessRights() const { return fAccessRights.get(); }
  Project* project() const { return fProject.get(); }

  void setMinuteUnit(const char* text) { setText(fMinuteUnit, text); }
  void setHourUnit(const char* text) { setText(fHourUnit, text); }
  void setDayUnit(const char* text) { setText(fDayUnit, text); }
  void setWeekUnit(const char* text) { setText(fWeekUnit, text); }
  void setPbsSeparator(const char* text) { setText(fPbsSeparator, text); }
  void setWorkingDayDuration(const GTimeDuration& value);
  void setWorkingWeekDuration(const GTimeDuration& value);
  void setStartDate(const GDateTime& value);
  void setFinishDate(const GDateTime& value);
  void setPublicGroup(SyncObject* group);

  std::uint32_t getAccessRightCount() const;
  // (0, 4) for a missing list or an index beyond it.
  void getAccessRight(std::uint32_t index, std::uint32_t& accountId, std::uint32_t& right) const;
  // Creates the list on first use.
  void setAccessRight(std::uint32_t accountId, std::uint32_t right);
  // Detaches the list from the accounts and deletes it.
  void clearAccessRights();

  // Deletes a different view that was set; the same view again is a no-op.
  // The caller opens the options for the change.
  void setDefaultView(ProjectView* view);
  void clearDefaultView();

  // Version 1 kept the manager account in the access-right slot, version 2
  // a list object (SyncObjPtrVectorBase) of the manager accounts there.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ProjectLayout;
  friend struct ProjectUpgrade;
  friend class Project;
  void setText(Vexil::Odb::OdbString& field, const char* text);

  Vexil::Odb::OdbString fMinuteUnit;
  Vexil::Odb::OdbString fHourUnit;
  Vexil::Odb::OdbString fDayUnit;
  Vexil::Odb::OdbString fWeekUnit;
  PackedTimeDuration fWorkingDay;
  PackedTimeDuration fWorkingWeek;
  PackedDateTime fStartDate;
  PackedDateTime fFinishDate;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fAccessRights;
  Vexil::Odb::OdbString fPbsSeparator;
  Vexil::Odb::OdbString fCompany;
  Vexil::Odb::OdbString fDetails;
  Vexil::Odb::OdbObjPtr<Project, 0> fProject;
  Vexil::Odb::OdbObjPtr<ProjectView, 1> fDefaultView;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fPublicGroup;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fAccountParams;
};

// The project detail list of older databases; the common root's upgrade
// moves its descriptors into a current list.
class ProjectExtraParamDescrList : public AccountExtraParamDescrList {
  ODB_DECLARE_CLASS(ProjectExtraParamDescrList)

public:
  explicit ProjectExtraParamDescrList(std::uint32_t g) : AccountExtraParamDescrList(g) {}
  explicit ProjectExtraParamDescrList(Vexil::Odb::OdbVtblTag tag) : AccountExtraParamDescrList(tag) {}
  // Leaves its decorations alone.
  ~ProjectExtraParamDescrList() override;
};

struct TaskAttribute {
  std::uint32_t fontColour = 0;
  std::uint32_t backColour = 0;
  std::uint8_t fontStyle = 0;  // bit 0 bold, bit 1 italic, bit 2 underline
  std::int16_t fontSize = 0;
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;
};

// Special display attributes of tasks: two parallel vectors and a map built
// on first use.
class TaskAttributes : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TaskAttributes)

public:
  class TRANSIENT_FIELDS : public Vexil::Odb::OdbObject::TRANSIENT_FIELDS {
  public:
    std::map<std::uint32_t, TaskAttribute> byTask;  // task id -> attribute
  };

  explicit TaskAttributes(std::uint32_t g) : SyncObject(g) {}
  explicit TaskAttributes(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fTasks(tag), fAttrs(tag) {}
  ~TaskAttributes() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  void setAttribute(TaskTreeNode* task, const TaskAttribute& attribute);
  void removeAttribute(TaskTreeNode* task);
  bool findAttribute(const TaskTreeNode* task, TaskAttribute& attribute);
  std::uint32_t size() const { return fTasks.size(); }
  TRANSIENT_FIELDS& transientFields();

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct ProjectLayout;
  std::int32_t indexOf(const TaskTreeNode* task) const;

  Vexil::Odb::OdbPtrVector<TaskTreeNode, 0> fTasks;
  Vexil::Odb::OdbVector<TaskAttribute> fAttrs;
};

#pragma pack(pop)

static_assert(sizeof(TaskAttribute) == 19);
static_assert(sizeof(Project) == 69, "65-byte image + 4");
static_assert(sizeof(ProjectOptions) == 112, "108-byte image + 4");
static_assert(sizeof(TaskAttributes) == 56, "52-byte image + 4");
