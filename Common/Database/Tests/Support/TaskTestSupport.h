// Shared pieces of the project and task tests: a storage whose application
// root holds a common root, a fake host (logged-in account, user name), fake
// people classes behind PeopleModel (accounts with to-do and approval lists,
// access-right lists, raw logs, custom-detail values, template assignments),
// a fake timesheet access, and scripted answers to model events. Each test
// binary registers the fakes once with TASK_TEST_REGISTER_CLASSES().
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProjectModel.h"
#include "DbProject.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ModelErrors.h"
#include "ModelHost.h"
#include "PeopleSeam.h"
#include "ProjectTaskModel.h"
#include "TaskModelSeam.h"
#include "Tests/Support/TempDir.h"
#include "_OdbEvents.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_SyncClntManager.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"

namespace TaskTest {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Odb::OdbVtblTag;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

#pragma pack(push, 1)
// Stored in the test storage like a real account. The packing around these classes removes padding
// between their stored fields. Code that adds to-dos expects fTodos to be set, which
// TaskStoreTest::account does.
class FakeAccount : public SyncObject {
  ODB_DECLARE_CLASS(FakeAccount)
public:
  explicit FakeAccount(std::uint32_t g) : SyncObject(g) {}
  explicit FakeAccount(OdbVtblTag tag) : SyncObject(tag), fTodos(tag), fApprovals(tag) {}
  Vexil::Odb::OdbString fName;
  Vexil::Odb::OdbObjPtr<AccountTodoList, 1> fTodos;
  Vexil::Odb::OdbPtrVector<SyncObject, 0> fApprovals;
};

// Plain data without pointers, 8 bytes when packed, kept by value in the vector of FakeRightList.
// setRightIn treats accountId as the key.
struct RightEntry {
  std::uint32_t accountId;
  std::uint32_t right;
};

// Keeps its entries in the order in which accounts were first given a right; accessRightAt exposes
// that position as its index.
class FakeRightList : public SyncObject {
  ODB_DECLARE_CLASS(FakeRightList)
public:
  explicit FakeRightList(std::uint32_t g) : SyncObject(g) {}
  explicit FakeRightList(OdbVtblTag tag) : SyncObject(tag), fEntries(tag) {}
  Vexil::Odb::OdbVector<RightEntry> fEntries;
};

// Has an id and a group but no content: the log text goes to FakePeople::logs in memory.
// FakePeople also returns this class wherever the model needs some object to point to, such as the
// accounts, the organisation root and the report design lists.
class FakeLog : public SyncObject {
  ODB_DECLARE_CLASS(FakeLog)
public:
  explicit FakeLog(std::uint32_t g) : SyncObject(g) {}
  explicit FakeLog(OdbVtblTag tag) : SyncObject(tag) {}
};

// Two slots in place of a real parameter list: fFirst takes the parameter called "Company:",
// fSecond takes the value of any other one, the last write winning.
class FakeParams : public SyncObject {
  ODB_DECLARE_CLASS(FakeParams)
public:
  explicit FakeParams(std::uint32_t g) : SyncObject(g) {}
  explicit FakeParams(OdbVtblTag tag) : SyncObject(tag) {}
  Vexil::Odb::OdbString fFirst;
  Vexil::Odb::OdbString fSecond;
};

// Holds what createTemplateAssignment was given, so that the template getters of FakePeople can
// read it back, also after a reopen.
class FakeTemplateAssignment : public SyncObject {
  ODB_DECLARE_CLASS(FakeTemplateAssignment)
public:
  explicit FakeTemplateAssignment(std::uint32_t g) : SyncObject(g) {}
  explicit FakeTemplateAssignment(OdbVtblTag tag) : SyncObject(tag), fAccount(tag) {}
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fAccount;
  std::uint8_t fType = 0;
  DurationValue fEffort;
  Vexil::Odb::OdbString fNotes;
};
#pragma pack(pop)

// Use it at global scope, because it opens namespace TaskTest itself. The names in quotes are the
// stored ones and differ from the C++ names, so a lookup by class name has to use
// "TaskTestAccount", not "FakeAccount".
#define TASK_TEST_REGISTER_CLASSES()                                                      \
  namespace TaskTest {                                                                    \
  ODB_REGISTER_CLASS_NAMED(FakeAccount, "TaskTestAccount", "SyncObject", 1)                \
  ODB_REGISTER_CLASS_NAMED(FakeRightList, "TaskTestRightList", "SyncObject", 1)            \
  ODB_REGISTER_CLASS_NAMED(FakeLog, "TaskTestLog", "SyncObject", 1)                        \
  ODB_REGISTER_CLASS_NAMED(FakeParams, "TaskTestParams", "SyncObject", 1)                  \
  ODB_REGISTER_CLASS_NAMED(FakeTemplateAssignment, "TaskTestTemplateAssignment", "SyncObject", 1) \
  }

// Lives in test memory, not in the storage, so entries outlast a reopen. logId is the id of the
// log object the text was appended to.
struct LogEntry {
  std::uint32_t logId;
  std::uint8_t kind;
  std::string text;
  std::uint32_t accountId;
};

// Answers the model's questions about people from the fake classes above. Accounts, rights and
// assignments are stored objects, while log entries and detached lists are only noted in the two
// vectors at the end. Most methods cast without a check, so they must be given objects of the
// matching fake class.
class FakePeople : public PeopleModel {
public:
  // The checked cast makes this false for null and for objects of other classes.
  bool isAccount(const SyncObject* o) const override { return dynamic_cast<const FakeAccount*>(o) != nullptr; }
  std::string accountUserId(const SyncObject* a) const override {
    return static_cast<const FakeAccount*>(a)->fName.c_str();
  }
  // Same text as the user id, so a test cannot tell from a name which of the two the model asked
  // for.
  std::string accountName(const SyncObject* a) const override { return accountUserId(a); }
  // Null for anything that is not a FakeAccount, and also for an account whose list was not set.
  AccountTodoList* accountTodoList(const SyncObject* a) const override {
    auto* fa = dynamic_cast<const FakeAccount*>(a);
    return fa ? fa->fTodos.get() : nullptr;
  }
  void addTodo(SyncObject* a, SyncObject* todo) override {
    // Dereferences the list at once, so the account must have one.
    accountTodoList(a)->add(todo);
    // Raised after the to-do is in the list, so a handler already finds it there. The event
    // belongs to the account's id and carries the to-do's id as first argument.
    a->storage()->raiseEvent(a->getId(), 4096, std::intptr_t(todo->getId()), 0);
  }
  void addApprovalTodo(SyncObject* a, SyncObject* todo) override {
    static_cast<FakeAccount*>(a)->fApprovals.append(todo);
    // The to-do leaves its own group for that of the approving account. No event is raised here,
    // unlike in addTodo.
    todo->setGroupId(a->groupId());
  }
  void removeApprovalTodo(SyncObject* a, SyncObject* todo) override {
    auto& v = static_cast<FakeAccount*>(a)->fApprovals;
    const std::uint32_t i = v.indexOf(todo);
    // An index of 0xFFFFFFFF means not found, which makes removing an unlisted to-do a no-op.
    if (i != 0xFFFFFFFFu) v.remove(i, false);
  }
  bool relistApprovalTodo(SyncObject* a, SyncObject* todo) override {
    // Prevents a second entry for the same to-do: false means it was already listed and nothing
    // changed, true means it was added and regrouped.
    if (static_cast<FakeAccount*>(a)->fApprovals.indexOf(todo) != 0xFFFFFFFFu) return false;
    addApprovalTodo(a, todo);
    return true;
  }
  SyncObject* createAccessRightList(OdbStorage* s, std::uint32_t g) override { return new (s) FakeRightList(g); }
  void setRightIn(SyncObject* list, SyncObject*, std::uint32_t accountId, std::uint32_t right) override {
    auto& v = static_cast<FakeRightList*>(list)->fEntries;
    // Updates in place when the account has an entry, so there is at most one per account: with
    // {7, 1} stored, setting right 3 for account 7 leaves the single entry {7, 3}. An unknown
    // account is appended.
    for (std::uint32_t i = 0; i < v.size(); ++i)
      if (v.at(i).accountId == accountId) {
        v.at(i).right = right;
        return;
      }
    v.append(RightEntry{accountId, right});
  }
  // Only notes which list was detached; its entries stay as they are.
  void detachAccessRights(SyncObject* list, SyncObject*) override { detached.push_back(list->getId()); }
  std::uint32_t accessRightCount(const SyncObject* list) const override {
    return static_cast<const FakeRightList*>(list)->fEntries.size();
  }
  // The index must be below accessRightCount, as it goes straight to the vector.
  void accessRightAt(const SyncObject* list, std::uint32_t i, std::uint32_t& accountId,
                     std::uint32_t& right) const override {
    const RightEntry& e = static_cast<const FakeRightList*>(list)->fEntries.at(i);
    accountId = e.accountId;
    right = e.right;
  }
  SyncObject* createRawLog(OdbStorage* s, std::uint32_t g) override { return new (s) FakeLog(g); }
  // Entries of all logs go into one vector in call order; logId tells them apart.
  void appendLog(SyncObject* log, std::uint8_t kind, const std::string& text, std::uint32_t accountId) override {
    logs.push_back({log->getId(), kind, text, accountId});
  }
  void regroupLog(SyncObject* log, std::uint32_t g) override { log->setGroupId(g); }
  SyncObject* createAccountParams(OdbStorage* s, std::uint32_t g) override { return new (s) FakeParams(g); }
  void setAccountParam(SyncObject* params, SyncObject* descr, const std::string& value) override {
    auto* p = static_cast<FakeParams*>(params);
    // Chooses the slot by the exact description name, colon included; "Company" without it would
    // go to fSecond.
    auto* d = static_cast<AccountExtraParamDescr*>(descr);
    (std::string(d->getName().c_str()) == "Company:" ? p->fFirst : p->fSecond) = value.c_str();
  }
  SyncObject* createTemplateAssignment(OdbStorage* s, std::uint32_t g, SyncObject* account, std::uint8_t type,
                                       const DurationValue& effort, const std::string& notes,
                                       bool asIndividual) override {
    auto* t = new (s) FakeTemplateAssignment(g);
    // The account is stored only for an individual assignment. Otherwise the field is left unset,
    // and templateAccount reports none although the caller passed one.
    if (asIndividual) t->fAccount = account;
    t->fType = type;
    t->fEffort = effort;
    t->fNotes = notes.c_str();
    return t;
  }
  SyncObject* templateAccount(const SyncObject* t) const override {
    return static_cast<const FakeTemplateAssignment*>(t)->fAccount.get();
  }
  std::uint8_t templateType(const SyncObject* t) const override {
    return static_cast<const FakeTemplateAssignment*>(t)->fType;
  }
  DurationValue templateEffort(const SyncObject* t) const override {
    return static_cast<const FakeTemplateAssignment*>(t)->fEffort;
  }
  std::string templateNotes(const SyncObject* t) const override {
    return static_cast<const FakeTemplateAssignment*>(t)->fNotes.c_str();
  }
  // A FakeLog as well, so isAccount answers false for it.
  SyncObject* createAccounts(OdbStorage* s, std::uint32_t g) override { return new (s) FakeLog(g); }
  SyncObject* createOrgStructRoot(OdbStorage* s, std::uint32_t g) override { return new (s) FakeLog(g); }
  // The group first: an allocation inside another's arguments would take
  // the outer object's id.
  SyncObject* createIterReportDesignList(OdbStorage* s) override {
    const std::uint32_t g = (new (s) SyncGroupId())->getId();
    return new (s) FakeLog(g);
  }
  SyncObject* createSummaryReportDesignList(OdbStorage* s) override {
    const std::uint32_t g = (new (s) SyncGroupId())->getId();
    return new (s) FakeLog(g);
  }

  // Texts alone, in the order they were appended, for tests that look for a sentence and do not
  // care which log or account it belongs to.
  std::vector<std::string> logTexts() const {
    std::vector<std::string> texts;
    for (const LogEntry& e : logs) texts.push_back(e.text);
    return texts;
  }

  std::vector<LogEntry> logs;
  // Ids of the detached lists in call order; a list detached twice appears twice.
  std::vector<std::uint32_t> detached;
};

// What the model sees as the logged-in user. logIn changes only the account id, so userName keeps
// answering "alice" after a switch to another account unless the test sets user too.
class FakeHost : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return account; }
  std::string userName() const override { return user; }
  std::uint32_t account = 0;
  std::string user = "alice";
};

// Answers the timesheet questions from a table: (to-do id, day) -> time.
class FakeTimesheet : public TimesheetAccess {
public:
  // Looks up by to-do id alone; the query and the last argument are ignored, so one entry answers
  // for whatever day is asked. A to-do without an entry gives an empty PolyVar.
  PolyVar value(const SyncObject* todo, const TimesheetValueQuery&, std::uint16_t) override {
    auto it = values.find(todo->getId());
    return it == values.end() ? PolyVar() : it->second;
  }
  // Keyed by to-do and day number together. A missing pair gives a default duration and is not
  // inserted, since find is used in place of operator[].
  GTimeDuration dayTimeTotal(const SyncObject* todo, std::int32_t day) override {
    auto it = dayTimes.find({todo->getId(), day});
    return it == dayTimes.end() ? GTimeDuration() : it->second;
  }
  // Together with release this keeps a balance: zero means that each get was matched, a positive
  // value that something is still held.
  void get(const SyncObject*) override { ++held; }
  void release(const SyncObject*) override { --held; }
  std::map<std::uint32_t, PolyVar> values;
  std::map<std::pair<std::uint32_t, std::int32_t>, GTimeDuration> dayTimes;
  int held = 0;
};

// The arguments are kept raw. For some codes one is a pointer, such as the PlanChangeInfo that
// PlanTest reads, so look at what it points to in a scripted answer, while the event is being
// raised.
struct RaisedEvent {
  std::uint32_t objectId;
  int code;
  std::intptr_t arg1;
  std::intptr_t arg2;
};

// Records every model event and answers the scripted codes.
class EventScript : public Vexil::Odb::OdbEventHandler {
public:
  int onOdbEvent(std::uint32_t objectId, int code, std::intptr_t arg1, std::intptr_t arg2) override {
    // Recorded before the answer runs, so events raised by the answer itself come later in the
    // list.
    events.push_back({objectId, code, arg1, arg2});
    auto it = answers.find(code);
    // A code without a scripted answer returns -1; a scripted one returns whatever its function
    // gives, for any object that raises the code.
    return it == answers.end() ? -1 : it->second(arg1, arg2);
  }
  int count(int code) const {
    int n = 0;
    for (const RaisedEvent& e : events) n += e.code == code;
    return n;
  }
  // Returns copies in the order raised, so the result stays usable when more events arrive or the
  // script is cleared.
  std::vector<RaisedEvent> of(int code) const {
    std::vector<RaisedEvent> found;
    for (const RaisedEvent& e : events)
      if (e.code == code) found.push_back(e);
    return found;
  }
  std::vector<RaisedEvent> events;
  std::map<int, std::function<int(std::intptr_t, std::intptr_t)>> answers;
};

// A storage whose root holds a common root, with the fakes installed and an
// account logged in that holds what it creates.
class TaskStoreTest : public ::testing::Test {
protected:
  // The seams go in before the storage is opened, so that they are ready for any model code that
  // runs from then on. The root objects need the open storage, and the account comes last because
  // logging in needs its id. If the directory check fails, the test body is skipped but TearDown
  // still runs.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    // The install calls pass addresses of fixture members, which is why TearDown has to take them
    // out again before the fixture is destroyed.
    ModelHost::install(&host);
    PeopleModel::install(&people);
    installProjectTaskModel();
    TimesheetAccess::install(&timesheet);
    // Gives log texts a fixed form, "day" and the day number, that does not depend on the
    // machine's date settings.
    setLogDateFormatter([](const GDateTime& d) { return "day " + std::to_string(d.dayNumber()); });
    open();
    auto* root = new (storage.get()) DatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    me = account("alice");
    logIn(me->getId());
  }
  // The logged-in account, for the model and for the check-outs.
  void logIn(std::uint32_t accountId) {
    host.account = accountId;
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(accountId);
  }
  void TearDown() override {
    // First, while the fakes are still installed, since the commit and the close may still reach
    // them. The calls below then reset global state that would otherwise carry over to the next
    // test.
    close();
    Vexil::Sync::SyncClientManager::instance().setCurrentAccountId(0);
    setLogDateFormatter(nullptr);
    TimesheetAccess::install(nullptr);
    TaskModel::install(nullptr);
    PeopleModel::install(nullptr);
    ModelHost::install(nullptr);
  }
  void open() {
    // The same path on each call, so a reopen finds what was committed before.
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 20000000, true, 8);
    ASSERT_TRUE(storage->open());
    // A new storage object knows no handlers, so the script is attached each time. This happens
    // after the open, so events raised during the open are not recorded.
    storage->addEventHandler(&script);
  }
  void close() {
    // Makes a second call harmless: a test may close the storage itself and TearDown closes again.
    if (!storage) return;
    // Writes pending changes before the close, so that a following open sees them;
    // setStoredVersion relies on this too.
    storage->commit();
    storage->close();
    storage.reset();
  }
  // Tests carry ids across this call and fetch their objects again with find. Class conversion
  // happens in the second open.
  void reopen() {
    close();
    open();
  }
  // The id of a new SyncGroupId object serves as the group number.
  std::uint32_t newGroup() { return (new (storage.get()) SyncGroupId())->getId(); }
  CommonRoot* common() { return DatabaseRoot::commonOf(storage.get()); }
  FakeAccount* account(const char* name) {
    // A statement of its own, so the group object is allocated before the account and takes the
    // earlier id.
    const std::uint32_t g = newGroup();
    auto* a = new (storage.get()) FakeAccount(g);
    a->fName = name;
    // addTodo uses this list without a check.
    a->fTodos = AccountTodoList::create(storage.get());
    return a;
  }
  Project* project(const char* name = "P") {
    const std::uint32_t g = newGroup();
    auto* p = new (storage.get()) Project(g);
    p->setName(name);
    return p;
  }
  TaskTreeNode* addTask(TaskTreeNode* parent, const char* name) {
    auto* t = new (storage.get()) TaskTreeNode();
    // The node is built without a group or a parent, and joins the tree before it gets its name.
    parent->addSubNode(t);
    t->setName(name);
    return t;
  }
  // Objects now allocated in the storage (every class).
  std::uint32_t objectCount() {
    std::uint32_t n = 0;
    // Adds one for each allocated id from 1 to 4999. Meant for comparing counts before and after a
    // step; the number itself includes the objects made by SetUp.
    for (std::uint32_t id = 1; id < 5000; ++id) n += storage->isAllocated(id);
    return n;
  }
  template <class T>
  T* find(std::uint32_t id) {
    // The checked cast gives null when the id belongs to an object of another class.
    return dynamic_cast<T*>(storage->findObject(id));
  }

  Vexil::Testing::TempDir dir{"tasktest"};
  // Has to be reset in TearDown: the fakes and the script are declared after it, so C++ would
  // destroy them before the storage that still refers to the script.
  std::unique_ptr<OdbStorage> storage;
  FakeHost host;
  FakePeople people;
  FakeTimesheet timesheet;
  EventScript script;
  FakeAccount* me = nullptr;
};

}  // namespace TaskTest

namespace TaskTest {

// Rewrites the stored class version, so the next open converts the class's
// objects as if an older program had written them.
inline void setStoredVersion(OdbStorage* storage, const char* className, std::uint32_t version) {
  // Changes the record in the open storage, so call it after the objects are written and before
  // reopen. className is the stored name, compared exactly.
  auto& table = storage->imp()->classTable();
  for (auto* r = table.head(); r; r = table.nextOf(r))
    if (std::strcmp(r->name(), className) == 0) {
      r->classVersion = version;
      return;
    }
  // Ends only this helper; the calling test goes on with the failure recorded.
  FAIL() << "no class record " << className;
}

// Copies any string type with c_str() into a std::string, so that a comparison is made by content
// and a failure prints the text.
template <class S>
std::string text(const S& s) {
  return s.c_str();
}

}  // namespace TaskTest
