#include "DbStateModel.h"

#include <cstddef>

#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;

ODB_REGISTER_CLASS(TaskStateDescr, SyncObject, 0)
ODB_REGISTER_CLASS(TaskStateModel, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS_EX(TaskStateModelList, "TaskStateModelList", "SyncObjPtrVectorBase", 5, nullptr,
                      &TaskStateModelList::postUpgrade, 98, 0)
ODB_REGISTER_CLASS(DocStateDescr, SyncObject, 0)
ODB_REGISTER_CLASS(DocStateModel, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(DocStateModelList, SyncObjPtrVectorBase, 0)

namespace {

struct StandardState {
  const char* name;
  std::uint32_t flags;
};

constexpr StandardState kStandardTaskStates[] = {
    {"Planning", 0x120}, {"Not Started", 0x1A9}, {"In Progress", 0x1EA}, {"Complete", 0x573}, {"Cancelled", 0x133},
};

constexpr StandardState kStandardDocStates[] = {
    {"Planning", 0x0F}, {"Draft", 0x0F},    {"Complete", 0x2F},
    {"Ready for review", 0x2F}, {"Approved", 0x09}, {"Rejected", 0x09},
};

std::uint32_t withField(std::uint32_t flags, unsigned shift, unsigned width, std::uint32_t value) {
  const std::uint32_t mask = ((1u << width) - 1u) << shift;
  return (flags & ~mask) | ((value << shift) & mask);
}

template <class Model, class State, std::size_t n>
Model* createModel(OdbStorage* storage, std::uint32_t g, const char* name, const StandardState (&states)[n]) {
  auto* model = new (storage) Model(g, name, true);
  for (const StandardState& s : states) model->append(new (storage) State(g, s.name, s.flags), true);
  model->markInUse();
  return model;
}

}  // namespace

// ---- states ----

TaskStateDescr::TaskStateDescr(std::uint32_t g, const char* name, std::uint32_t flags) : SyncObject(g) {
  fName = name ? name : "";
  fFlags = flags;
}

void TaskStateDescr::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TaskStateDescr*>(source);
  fName = s->fName;
  fFlags = s->fFlags;
}

void TaskStateDescr::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TaskStateDescr*>(destination);
  d->fName = fName;
  d->fFlags = fFlags;
}

void TaskStateDescr::setName(const char* name) {
  beginModify();
  fName = name ? name : "";
  markModified();
}

void TaskStateDescr::setField(unsigned shift, unsigned width, std::uint32_t value) {
  beginModify();
  fFlags = withField(fFlags, shift, width, value);
  markModified();
}

DocStateDescr::DocStateDescr(std::uint32_t g, const char* name, std::uint32_t flags) : SyncObject(g) {
  fName = name ? name : "";
  fFlags = flags;
}

void DocStateDescr::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<DocStateDescr*>(source);
  fName = s->fName;
  fFlags = s->fFlags;
}

void DocStateDescr::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<DocStateDescr*>(destination);
  d->fName = fName;
  d->fFlags = fFlags;
}

void DocStateDescr::setName(const char* name) {
  beginModify();
  fName = name ? name : "";
  markModified();
}

void DocStateDescr::setField(unsigned shift, unsigned width, std::uint32_t value) {
  beginModify();
  fFlags = withField(fFlags, shift, width, value);
  markModified();
}

// ---- models ----

template <class State>
StateModelT<State>::StateModelT(std::uint32_t g, const char* name, bool standard) : Base(g) {
  fName = name ? name : "";
  fInUse = 0;
  fStandard = standard ? 1 : 0;
}

template <class State>
void StateModelT<State>::copyFrom(OdbObject* source) {
  Base::copyFrom(source);
  auto* s = static_cast<StateModelT*>(source);
  fName = s->fName;
  fInUse = s->fInUse;
  fStandard = s->fStandard;
}

template <class State>
void StateModelT<State>::copyTo(OdbObject* destination) {
  Base::copyTo(destination);
  auto* d = static_cast<StateModelT*>(destination);
  d->fName = fName;
  d->fInUse = fInUse;
  d->fStandard = fStandard;
}

template <class State>
void StateModelT<State>::setName(const char* name) {
  this->beginModify();
  fName = name ? name : "";
  this->markModified();
}

template <class State>
void StateModelT<State>::markInUse() {
  if (fInUse) return;
  this->beginModify();
  fInUse = 1;
  this->markModified();
}

template class StateModelT<TaskStateDescr>;
template class StateModelT<DocStateDescr>;

std::uint8_t TaskStateModel::findStateInGroup(std::uint8_t group) const {
  VEXIL_ASSERT(count()<256, "");
  for (std::uint32_t i = 0; i < count(); ++i)
    if (at(i)->group() == group) return static_cast<std::uint8_t>(i);
  ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", "Could not find state in a mandatory group.");
}

// ---- lists ----

TaskStateModel* TaskStateModelList::createStandardModel(OdbStorage* storage, std::uint32_t g) {
  return createModel<TaskStateModel, TaskStateDescr>(storage, g, "Standard", kStandardTaskStates);
}

TaskStateModelList::TaskStateModelList(std::uint32_t g) : SyncObjPtrVector(g) {
  DTRACE_SCOPE();
  DTRACE("TaskStateModelList::TaskStateModelList(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  append(createStandardModel(storage(), g), true);
}

// Lists stored before version 5 get a fresh "Standard" in place of their
// first model; the replaced model stays in the storage.
void TaskStateModelList::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion >= 5) return;
  auto* list = static_cast<TaskStateModelList*>(object);
  VEXIL_ASSERT(0<list->size(), "index<fSize");
  TaskStateModel* standard = createStandardModel(list->storage(), list->groupId());
  list->beginModify();
  list->setAt(0, standard);
  list->markModified();
}

DocStateModelList::DocStateModelList(std::uint32_t g) : SyncObjPtrVector(g) {
  DTRACE_SCOPE();
  DTRACE("DocStateModelList::DocStateModelList(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  append(createModel<DocStateModel, DocStateDescr>(storage(), g, "Standard Formal", kStandardDocStates), true);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct StateModelLayout {
  static_assert(offsetof(TaskStateDescr, fName) == 32 && offsetof(TaskStateDescr, fFlags) == 36);
  static_assert(offsetof(DocStateDescr, fName) == 32 && offsetof(DocStateDescr, fFlags) == 36);
  static_assert(offsetof(TaskStateModel, fName) == 45 && offsetof(TaskStateModel, fInUse) == 49 &&
                offsetof(TaskStateModel, fStandard) == 50);
};
#pragma GCC diagnostic pop
