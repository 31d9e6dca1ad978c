// Task and document state models: named, ordered lists of states. The
// common root owns one list of each kind; each list starts with its
// standard model ("Standard" for tasks, "Standard Formal" for documents).
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"
#include "_string.h"

#pragma pack(push, 1)

class TaskStateDescr : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TaskStateDescr)

public:
  enum Group : std::uint8_t { sgPlanning = 0, sgInactive = 1, sgActive = 2, sgClosed = 3 };
  enum TodoCategory : std::uint8_t { tcActiveInvisible = 0, tcActiveVisible = 1, tcArchive = 2 };
  enum ChangeBy : std::uint8_t { cbNone = 0, cbAdmin = 1, cbManager = 2, cbUser = 3 };

  TaskStateDescr(std::uint32_t g, const char* name, std::uint32_t flags);
  explicit TaskStateDescr(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~TaskStateDescr() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String name() const { return fName.c_str(); }
  std::uint32_t flags() const { return fFlags; }
  std::uint8_t group() const { return fFlags & 7u; }
  std::uint8_t todoCategory() const { return (fFlags >> 3) & 3u; }
  bool selectByManager() const { return (fFlags >> 5) & 1u; }
  bool selectByUser() const { return (fFlags >> 6) & 1u; }
  std::uint8_t changeBy() const { return (fFlags >> 7) & 7u; }
  bool requiresApprove() const { return (fFlags >> 10) & 1u; }

  void setName(const char* name);
  void setGroup(std::uint8_t group) { setField(0, 3, group); }
  void setTodoCategory(std::uint8_t category) { setField(3, 2, category); }
  void setSelectByManager(bool on) { setField(5, 1, on); }
  void setSelectByUser(bool on) { setField(6, 1, on); }
  void setChangeBy(std::uint8_t who) { setField(7, 3, who); }
  void setRequiresApprove(bool on) { setField(10, 1, on); }

private:
  friend struct StateModelLayout;
  void setField(unsigned shift, unsigned width, std::uint32_t value);

  Vexil::Odb::OdbString fName;
  std::uint32_t fFlags;
};

class DocStateDescr : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(DocStateDescr)

public:
  DocStateDescr(std::uint32_t g, const char* name, std::uint32_t flags);
  explicit DocStateDescr(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~DocStateDescr() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String name() const { return fName.c_str(); }
  std::uint32_t flags() const { return fFlags; }
  bool selectByManager() const { return fFlags & 1u; }
  bool selectByUser() const { return (fFlags >> 1) & 1u; }
  std::uint8_t changeBy() const { return (fFlags >> 2) & 7u; }

  void setName(const char* name);
  void setSelectByManager(bool on) { setField(0, 1, on); }
  void setSelectByUser(bool on) { setField(1, 1, on); }
  void setChangeBy(std::uint8_t who) { setField(2, 3, who); }

private:
  friend struct StateModelLayout;
  void setField(unsigned shift, unsigned width, std::uint32_t value);

  Vexil::Odb::OdbString fName;
  std::uint32_t fFlags;
};

// A model's states (owned, in the order users see) with its name.
template <class State>
class StateModelT : public Vexil::Sync::SyncObjPtrVector<State> {
  using Base = Vexil::Sync::SyncObjPtrVector<State>;

public:
  StateModelT(std::uint32_t g, const char* name, bool standard);
  explicit StateModelT(Vexil::Odb::OdbVtblTag tag) : Base(tag) {}

  void copyFrom(Vexil::Odb::OdbObject* source) override;
  void copyTo(Vexil::Odb::OdbObject* destination) override;

  std::uint32_t count() const { return this->size(); }
  Vexil::String::String name() const { return fName.c_str(); }
  void setName(const char* name);
  bool inUse() const { return fInUse != 0; }
  bool isStandard() const { return fStandard != 0; }
  // Once a project has been given the model; never cleared.
  void markInUse();

private:
  friend struct StateModelLayout;

  Vexil::Odb::OdbString fName;
  std::uint8_t fInUse;
  std::uint8_t fStandard;
};

class TaskStateModel : public StateModelT<TaskStateDescr> {
  ODB_DECLARE_CLASS(TaskStateModel)

public:
  TaskStateModel(std::uint32_t g, const char* name, bool standard) : StateModelT(g, name, standard) {}
  explicit TaskStateModel(Vexil::Odb::OdbVtblTag tag) : StateModelT(tag) {}
  ~TaskStateModel() override = default;

  // The index of the first state of the group; a model without one (or
  // with 256 states or more) fails an assertion.
  std::uint8_t findStateInGroup(std::uint8_t group) const;
};

class DocStateModel : public StateModelT<DocStateDescr> {
  ODB_DECLARE_CLASS(DocStateModel)

public:
  DocStateModel(std::uint32_t g, const char* name, bool standard) : StateModelT(g, name, standard) {}
  explicit DocStateModel(Vexil::Odb::OdbVtblTag tag) : StateModelT(tag) {}
  ~DocStateModel() override = default;
};

// The models of the database (owned), the standard one first.
class TaskStateModelList : public Vexil::Sync::SyncObjPtrVector<TaskStateModel> {
  ODB_DECLARE_CLASS(TaskStateModelList)

public:
  // With the standard model "Standard".
  explicit TaskStateModelList(std::uint32_t g);
  explicit TaskStateModelList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag) {}
  ~TaskStateModelList() override = default;

  // A new, in-use "Standard" model in group g (not yet in a list).
  static TaskStateModel* createStandardModel(Vexil::Odb::OdbStorage* storage, std::uint32_t g);
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);
};

class DocStateModelList : public Vexil::Sync::SyncObjPtrVector<DocStateModel> {
  ODB_DECLARE_CLASS(DocStateModelList)

public:
  // With the standard model "Standard Formal".
  explicit DocStateModelList(std::uint32_t g);
  explicit DocStateModelList(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag) {}
  ~DocStateModelList() override = default;
};

#pragma pack(pop)

// Every size is the stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(TaskStateDescr) == 40 && sizeof(DocStateDescr) == 40);
static_assert(sizeof(TaskStateModel) == 51 && sizeof(DocStateModel) == 51);
static_assert(sizeof(TaskStateModelList) == 45 && sizeof(DocStateModelList) == 45);
