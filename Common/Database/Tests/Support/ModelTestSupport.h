// Shared pieces of the model tests: a storage in a private folder, stand-ins
// for the projects-and-tasks classes (a project, a task node with its to-dos
// and children, a to-do, an access-right holder) with the TaskModel over
// them, and the helpers that turn a storage into one of an older class
// version. Each test binary registers the stand-ins once with
// MODEL_TEST_REGISTER_CLASSES().
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "DbAccessRight.h"
#include "DbNotify.h"
#include "DbStateModel.h"
#include "DbTimesheetDescr.h"
#include "DbTodoList.h"
#include "PackedValues.h"
#include "TaskModelSeam.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbMetaClass.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_SyncObject.h"
#include "_assert.h"
#include "Tests/Support/TempDir.h"

namespace ModelTest {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Odb::OdbVtblTag;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

#pragma pack(push, 1)
class TestProject : public SyncObject {
  ODB_DECLARE_CLASS(TestProject)
public:
  explicit TestProject(std::uint32_t g) : SyncObject(g) {}
  explicit TestProject(OdbVtblTag tag) : SyncObject(tag), fRoot(tag) {}
  Vexil::Odb::OdbString fName;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fRoot;
};

class TestTask : public SyncObject {
  ODB_DECLARE_CLASS(TestTask)
public:
  explicit TestTask(std::uint32_t g) : SyncObject(g) {}
  explicit TestTask(OdbVtblTag tag) : SyncObject(tag), fTodos(tag), fChildren(tag) {}
  PackedDateTime fStart;
  PackedDateTime fActualEnd;
  std::uint32_t fStateId = 0;
  std::uint32_t fProjectId = 0;
  Vexil::Odb::OdbObjPtrVector<SyncObject> fTodos;
  Vexil::Odb::OdbObjPtrVector<SyncObject> fChildren;
  Vexil::Odb::OdbString fName;
  Vexil::Odb::OdbString fPbs;
};

// Leaves its account's list when it is deleted, as a to-do does.
class TestTodo : public SyncObject {
  ODB_DECLARE_CLASS(TestTodo)
public:
  explicit TestTodo(std::uint32_t g) : SyncObject(g) {}
  explicit TestTodo(OdbVtblTag tag) : SyncObject(tag), fNotify(tag) {}
  ~TestTodo() override {
    if (!fListId) return;
    if (auto* list = dynamic_cast<AccountTodoList*>(storage()->findObject(fListId))) list->remove(this);
  }
  std::uint32_t fTaskId = 0;
  std::uint32_t fListId = 0;
  std::uint32_t fAccountId = 0;
  std::uint8_t fFlags = 0;   // bit 4 closed
  std::uint8_t fFlags2 = 0;  // bit 2 needs approval
  Vexil::Odb::OdbObjPtr<TodoNotifyRegisterList, 1> fNotify;
};

// A project's options (kind 1) or a task's extra data (kind 2).
class TestHolder : public SyncObject {
  ODB_DECLARE_CLASS(TestHolder)
public:
  explicit TestHolder(std::uint32_t g) : SyncObject(g) {}
  explicit TestHolder(OdbVtblTag tag) : SyncObject(tag), fList(tag) {}
  std::uint8_t fKind = 0;
  std::uint32_t fProjectId = 0;
  Vexil::Odb::OdbObjPtr<AccessRightList, 1> fList;
};
#pragma pack(pop)

#define MODEL_TEST_REGISTER_CLASSES()                                   \
  namespace ModelTest {                                                 \
  ODB_REGISTER_CLASS_NAMED(TestProject, "ModelTestProject", "SyncObject", 1) \
  ODB_REGISTER_CLASS_NAMED(TestTask, "ModelTestTask", "SyncObject", 1)       \
  ODB_REGISTER_CLASS_NAMED(TestTodo, "ModelTestTodo", "SyncObject", 1)       \
  ODB_REGISTER_CLASS_NAMED(TestHolder, "ModelTestHolder", "SyncObject", 1)   \
  }

template <class T>
T* objectOf(const SyncObject* o, std::uint32_t id) {
  return id ? dynamic_cast<T*>(o->storage()->findObject(id)) : nullptr;
}

// The projects-and-tasks answers over the stand-ins. Holder rights go
// through `setRight` (the access-right tests plug AccessRightList in).
class TestTaskModel : public TaskModel {
public:
  static TestTask* taskOf(const SyncObject* todo) {
    return objectOf<TestTask>(todo, static_cast<const TestTodo*>(todo)->fTaskId);
  }
  GDateTime todoKey(const SyncObject* todo) const override { return taskOf(todo)->fStart; }
  const TaskStateDescr* todoTaskState(const SyncObject* todo) const override {
    return objectOf<TaskStateDescr>(todo, taskOf(todo)->fStateId);
  }
  GDateTime todoTaskActualEnd(const SyncObject* todo) const override { return taskOf(todo)->fActualEnd; }
  SyncObject* todoProject(const SyncObject* todo) const override {
    return objectOf<SyncObject>(todo, taskOf(todo)->fProjectId);
  }
  PolyVar todoTimesheetValue(const SyncObject* todo, const TimesheetValueQuery&, std::uint16_t) const override {
    auto it = values.find(todo->getId());
    return it == values.end() ? PolyVar() : it->second;
  }
  void setTodoClosed(SyncObject* todo, bool closed) override {
    auto* t = static_cast<TestTodo*>(todo);
    t->beginModify();
    t->fFlags = static_cast<std::uint8_t>(closed ? t->fFlags | 0x10 : t->fFlags & ~0x10);
    t->SyncObject::markModified();
  }
  bool todoNeedsApproval(const SyncObject* todo) const override {
    return static_cast<const TestTodo*>(todo)->fFlags2 & 4;
  }
  std::string todoTaskName(const SyncObject* todo) const override { return taskOf(todo)->fName.c_str(); }
  std::string todoTaskPbs(const SyncObject* todo) const override { return taskOf(todo)->fPbs.c_str(); }
  SyncObject* todoAccount(const SyncObject* todo) const override {
    return objectOf<SyncObject>(todo, static_cast<const TestTodo*>(todo)->fAccountId);
  }
  std::string projectName(const SyncObject* project) const override {
    return static_cast<const TestProject*>(project)->fName.c_str();
  }
  SyncObject* projectTaskRoot(const SyncObject* project) const override {
    return static_cast<const TestProject*>(project)->fRoot.get();
  }
  std::uint32_t taskTodoCount(const SyncObject* task) const override {
    return static_cast<const TestTask*>(task)->fTodos.size();
  }
  SyncObject* taskTodoAt(const SyncObject* task, std::uint32_t i) const override {
    return static_cast<const TestTask*>(task)->fTodos.at(i);
  }
  std::uint32_t taskChildCount(const SyncObject* task) const override {
    return static_cast<const TestTask*>(task)->fChildren.size();
  }
  SyncObject* taskChildAt(const SyncObject* task, std::uint32_t i) const override {
    return static_cast<const TestTask*>(task)->fChildren.at(i);
  }
  HolderKind holderKind(const SyncObject* holder) const override {
    auto* h = dynamic_cast<const TestHolder*>(holder);
    return h ? HolderKind(h->fKind) : hkOther;
  }
  SyncObject* holderProject(const SyncObject* holder) const override {
    return objectOf<SyncObject>(holder, static_cast<const TestHolder*>(holder)->fProjectId);
  }
  // setProjectAccessRight / setTaskAccessRight of the client logic.
  void setHolderAccessRight(SyncObject* holder, std::uint32_t accountId, std::uint32_t right) override {
    auto* h = static_cast<TestHolder*>(holder);
    h->beginModify();
    AccessRightList::setRightIn(h->fList, h, accountId, right);
    h->markModified();
  }

  std::map<std::uint32_t, PolyVar> values;
};

inline TimesheetValueDescrList* namedDescrList(OdbStorage* storage) {
  return dynamic_cast<TimesheetValueDescrList*>(storage->getNamedRoot("tsdescr"));
}

#ifdef VEXIL_SERVER_BUILD
constexpr bool kSlaveStorage = false;
#else
constexpr bool kSlaveStorage = true;
#endif

// A storage in a private folder with the stand-in task model installed.
class ModelStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    TaskModel::install(&model);
    setTimesheetValueDescrListLocator(&namedDescrList);
    open();
  }
  void TearDown() override {
    close();
    TaskModel::install(nullptr);
    setTimesheetValueDescrListLocator(nullptr);
  }
  void open() {
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000, kSlaveStorage, 8);
    ASSERT_TRUE(storage->open());
#ifdef VEXIL_SERVER_BUILD
    // The server build changes objects only inside a transaction.
    ASSERT_TRUE(storage->beginTransaction());
#endif
  }
  void close() {
    if (!storage) return;
    storage->commit();
    storage->close();
    storage.reset();
  }
  void reopen() {
    close();
    open();
  }
  std::uint32_t newGroup() { return (new (storage.get()) SyncGroupId)->getId(); }
  template <class T>
  T* find(std::uint32_t id) {
    return dynamic_cast<T*>(storage->findObject(id));
  }

  // A task starting at `start`, in the given state, in a project.
  TestTask* task(const GDateTime& start, const TaskStateDescr* state = nullptr, std::uint32_t projectId = 0) {
    auto* t = new (storage.get()) TestTask(0);
    t->fStart = start;
    t->fStateId = state ? state->getId() : 0;
    t->fProjectId = projectId;
    return t;
  }
  // A to-do of the task, added to the list.
  TestTodo* todo(AccountTodoList* list, TestTask* t) {
    auto* d = new (storage.get()) TestTodo(0);
    d->fTaskId = t->getId();
    d->fListId = list->getId();
    t->fTodos.append(d);
    list->add(d);
    return d;
  }

  // Rewrites the stored class version, so the next open converts the
  // class's objects as if an older program had written them.
  void setStoredVersion(const char* className, std::uint32_t version) {
    auto& table = storage->imp()->classTable();
    for (auto* r = table.head(); r; r = table.nextOf(r))
      if (std::strcmp(r->name(), className) == 0) {
        r->classVersion = version;
        return;
      }
    FAIL() << "no class record " << className;
  }

  Vexil::Testing::TempDir dir{"modeltest"};
  std::unique_ptr<OdbStorage> storage;
  TestTaskModel model;
};

// The text of a failed assertion or an exception from `body`.
template <class Body>
std::string failureOf(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace ModelTest
