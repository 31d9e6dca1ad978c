// The halves of the model joined by initDataModel: a project's change log,
// task-template assignments, filing and deleting a project, accounts in the
// organisation structure and documents made from a document template, all
// through the real people-and-records classes.
#include <gtest/gtest.h>

#include <set>
#include <typeinfo>
#include <string>

#include "DataModelInit.h"
#include "DbTimesheetDescr.h"
#include "DbAccounts.h"
#include "DbLog.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbTaskDocument.h"
#include "DbTemplate.h"
#include "DocTemplateSource.h"
#include "Tests/Support/TaskTestSupport.h"
#include "_OdbBlob.h"
#include "_OdbObjectSet.h"
#include "_SyncClientCache.h"

using namespace TaskTest;
using Vexil::Odb::OdbBlob;
using Vexil::Odb::OdbBlobStream;

namespace {

std::string contentOf(const OdbBlob& blob) {
  OdbBlobStream in(blob);
  std::string bytes(blob.getSize(), '\0');
  // An empty blob is not read at all; otherwise readExact is asked for exactly the size the blob
  // reports.
  if (!bytes.empty()) in.readExact(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

// The task-test storage, but with the production seams and a real account.
class ModelWiring : public TaskStoreTest {
protected:
  // Runs in a fixed order: the fixture's host and timesheet go in after initDataModel so that they
  // are the ones in force, and the database needs its common root before an account can be added,
  // because directory() looks there. Only then is there someone to log in.
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    ModelHost::install(&host);
    TimesheetAccess::install(&timesheet);
    open();
    auto* root = new (storage.get()) DatabaseRoot();
    storage->setRoot(root);
    root->setCommon(new (storage.get()) CommonRoot());
    alice = account("alice");
    logIn(alice->getId());
  }
  void TearDown() override {
    TaskStoreTest::TearDown();
    // The hooks are installed through a static call and would outlive the fixture, so they are
    // cleared, but after the base class has closed down.
    ProjectFilingHooks::install(nullptr);
  }
  // The cast gives null if the common root holds something other than the real class, which the
  // first test checks for.
  Accounts* directory() { return dynamic_cast<Accounts*>(common()->accounts()); }
  OrgStructRoot* orgRoot() { return dynamic_cast<OrgStructRoot*>(common()->orgStructRoot()); }
  Account* account(const char* userId) {
    Account* a = Account::create(directory(), userId);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(directory()->addAccount(a));
    return a;
  }
  OrgStructNode* addNode(const char* name) {
    auto* node = new (storage.get()) OrgStructNode();
    node->setName(name);
    orgRoot()->addSubNode(node);
    return node;
  }
  std::set<std::uint32_t> allocatedIds() {
    std::set<std::uint32_t> ids;
    // Looks at ids 1 to 4999 only; a test whose objects go beyond that would need a higher limit.
    for (std::uint32_t id = 1; id < 5000; ++id)
      if (storage->isAllocated(id)) ids.insert(id);
    return ids;
  }

  Account* alice = nullptr;
};

TEST_F(ModelWiring, TheCommonRootHoldsTheRealPeopleLists) {
  // Tests keep ids across reopen() and look the objects up again, since pointers from before
  // belong to the closed storage.
  const std::uint32_t aliceId = alice->getId();
  reopen();
  ASSERT_NE(directory(), nullptr);
  ASSERT_NE(directory()->findAccountByLogin("alice"), nullptr);
  EXPECT_EQ(directory()->findAccountByLogin("alice")->getId(), aliceId);
  ASSERT_NE(orgRoot(), nullptr);
  EXPECT_STREQ(orgRoot()->getName().c_str(), "Organization Structure");
  EXPECT_NE(dynamic_cast<IterReportDesignList*>(common()->iterReportDesigns()), nullptr);
  EXPECT_NE(dynamic_cast<SummaryReportDesignList*>(common()->summaryReportDesigns()), nullptr);
  // Timesheet values find their kinds in the common root.
  ASSERT_NE(common()->timesheetValueDescrs(), nullptr);
  EXPECT_EQ(timesheetValueDescrListOf(storage.get()), common()->timesheetValueDescrs());
}

TEST_F(ModelWiring, ANewProjectsCreationEntryIsInItsRawLog) {
  const std::uint32_t id = project("P")->getId();
  const std::uint32_t aliceId = alice->getId();
  reopen();
  auto* p = find<Project>(id);
  ASSERT_NE(p, nullptr);
  auto* log = dynamic_cast<SyncRawLog*>(p->rawLog());
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->count(), 1u);
  const RawLogItem item = log->getItem(0);
  EXPECT_EQ(item.text, "alice created this project.");
  EXPECT_EQ(item.kind, 0);
  EXPECT_EQ(item.accountId, aliceId);
  // The log lives in a sync group of its own, apart from the project's.
  EXPECT_NE(log->groupId(), p->groupId());
}

// An older on-server project drops its local log but not the log's chunks.
TEST_F(ModelWiring, AnUpgradedServerProjectKeepsTheLogsChunks) {
  Project* p = project("P");
  auto* log = dynamic_cast<SyncRawLog*>(p->rawLog());
  ASSERT_NE(log, nullptr);
  // Starts at 1 because the creation entry is already in the log; the appends bring it to exactly
  // ELEMS_PER_BLOB entries, which still fit in one chunk.
  for (std::uint32_t i = 1; i < SyncRawLog::ELEMS_PER_BLOB; ++i) log->append(1, "entry", 0);
  ASSERT_EQ(log->chunkCount(), 1u);
  const std::uint32_t chunkId = log->chunkAt(0)->getId();
  const std::uint32_t logId = log->getId();
  const std::uint32_t id = p->getId();
  p->setOnServer();
  // Marks the stored projects as version 11, so that reopening runs the upgrade on them.
  setStoredVersion(storage.get(), "Project", 11);
  reopen();
  EXPECT_EQ(find<Project>(id)->rawLog(), nullptr);
  EXPECT_FALSE(storage->isAllocated(logId));
  EXPECT_NE(find<SyncLogBlob>(chunkId), nullptr);
}

// Duplicating with assignments turns a to-do into a template assignment that keeps account, effort
// and notes. Instantiating the copy on another task turns it back into a real to-do.
TEST_F(ModelWiring, TaskTemplatesKeepAndGiveBackRealAssignments) {
  Account* bob = account("bob");
  Project* p = project("P");
  TaskTreeNode* task = addTask(p->taskTreeRoot(), "T");
  auto* todo = new (storage.get()) TodoElem(bob, task, 0, alice);
  bob->addTodo(todo);
  todo->setPlannedEffort(DurationValue(GTimeDuration::hours(3), duHours));
  todo->setNotes("check");

  OdbObject::DuplicateParams params;
  params.clearFlags();
  // The duplication options travel as raw storage inside the general parameters, so they are
  // filled in through a cast.
  auto* keep = reinterpret_cast<DuplicateOptions*>(params.options);
  keep->includeAssignments = 1;
  keep->asIndividuals = 1;
  keep->targetGroupId = newGroup();
  auto* copy = dynamic_cast<TaskTreeNode*>(task->duplicateObjectSet(params));
  ASSERT_NE(copy, nullptr);
  TemplateAssignmentList* templates = copy->todoList()->templateAssignments();
  ASSERT_NE(templates, nullptr);
  ASSERT_EQ(templates->size(), 1u);
  auto* stored = dynamic_cast<TemplateAssignment*>(templates->at(0));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getAccount(), bob);
  EXPECT_EQ(stored->effort().getDuration(), GTimeDuration::hours(3));
  EXPECT_STREQ(stored->notes().c_str(), "check");

  // Given back as individuals: no question, bob gets the to-do again.
  TaskTreeNode* target = addTask(p->taskTreeRoot(), "New");
  // Zero-initialised, so every option not set below is off.
  DuplicateOptions use{};
  use.instantiate = 1;
  use.includeAssignments = 1;
  use.asIndividuals = 1;
  target->todoList()->instantiateTemplate(copy->todoList(), &use);
  EXPECT_EQ(script.count(TaskTodoList::kEventChooseAccount), 0);
  ASSERT_EQ(target->todoList()->size(), 1u);
  TodoElem* given = target->todoList()->at(0);
  EXPECT_EQ(given->account(), bob);
  EXPECT_EQ(given->plannedEffort().getDuration(), GTimeDuration::hours(3));
  EXPECT_EQ(text(given->notes()), "check");
  // The original to-do and the one just given back; the template assignment does not count as work
  // for bob.
  EXPECT_EQ(bob->todoList()->count(), 2u);
}

TEST_F(ModelWiring, AFiledProjectIsDeletedWithEverythingItOwns) {
  ProjectFolder* folder = addNode("Sales")->getProjectFolder();
  // Taken after the folder exists but before the project, so the difference at the end is exactly
  // what the project left behind.
  const std::set<std::uint32_t> before = allocatedIds();
  Project* p = project("Filed");
  addTask(addTask(p->taskTreeRoot(), "A"), "B");
  folder->addProject(p);
  EXPECT_EQ(p->folder(), folder);

  // Moving between folders keeps the project.
  folder->removeProject(p, false);
  EXPECT_EQ(folder->size(), 0u);
  ASSERT_EQ(find<Project>(p->getId()), p);
  folder->addProject(p);

  folder->removeProject(p, true);
  EXPECT_EQ(folder->size(), 0u);
  // Only the sync groups made for the project's parts (and their chains) stay.
  for (std::uint32_t id : allocatedIds()) {
    if (before.count(id)) continue;
    Vexil::Odb::OdbObject* left = storage->findObject(id);
    // Casting a null pointer gives null, so an id whose object cannot be loaded fails here too and
    // is reported as "?".
    EXPECT_TRUE(dynamic_cast<SyncGroupId*>(left) || dynamic_cast<Vexil::Sync::ObjectGroupChain*>(left))
        << "object " << id << " left: " << (left ? typeid(*left).name() : "?");
  }
}

// The link is held on both sides, and setOrgStruct updates both: moving to Labs takes alice out of
// Sales, and null takes her out altogether.
TEST_F(ModelWiring, AnAccountsNodeAndTheNodesAccountsStayInStep) {
  OrgStructNode* sales = addNode("Sales");
  OrgStructNode* labs = addNode("Labs");
  alice->setOrgStruct(sales);
  alice->setOrgStruct(labs);
  EXPECT_EQ(alice->orgStruct(), labs);
  EXPECT_EQ(sales->accountCount(), 0u);
  ASSERT_EQ(labs->accountCount(), 1u);
  EXPECT_EQ(labs->accountAt(0), alice);
  alice->setOrgStruct(nullptr);
  EXPECT_EQ(labs->accountCount(), 0u);

  Account* bob = account("bob");
  bob->setOrgStruct(sales);
  // Deleting an account must also take it off its node, or the node would be left with a reference
  // to a deleted object.
  directory()->deleteAccount("bob");
  EXPECT_EQ(sales->accountCount(), 0u);
}

TEST_F(ModelWiring, ADocumentFromATemplateHasTheTemplatesBytes) {
  Project* p = project("P");
  TaskTreeNode* task = addTask(p->taskTreeRoot(), "T");
  std::string bytes(2500, '\0');
  // The pattern runs 3, 10, 17 and repeats after 256 bytes, so a lost or shifted piece is noticed
  // where a constant fill would hide it.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 3);
  const std::uint32_t g = newGroup();
  auto* original = new (storage.get()) MutableSyncBlob(g);
  {
    // The stream is closed at the end of this block, before the blob is handed to the template.
    OdbBlobStream out(original->getBlob());
    out.writeExact(bytes.data(), unsigned(bytes.size()));
  }
  auto* model = new (storage.get()) DocTemplate(g, "Report", "Text", "report.odt", true, original->getBlob());

  DocTemplateSource source;
  // The template hands over its content, type and file name through the source; the document's
  // constructor takes them from there and needs no access to the template itself.
  model->fillSource(source);
  auto* d = new (storage.get()) TaskDocument(task, "From template", source);
  task->addDocument(d);
  EXPECT_EQ(contentOf(d->getContentBlob()), bytes);
  EXPECT_EQ(d->typeName(), "Text");
  EXPECT_EQ(d->fileName(), "report.odt");
  EXPECT_TRUE(d->isFileDocument());
}

}  // namespace
