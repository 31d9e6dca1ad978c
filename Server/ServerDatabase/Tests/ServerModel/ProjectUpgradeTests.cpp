// Projects, their options, tasks, documents and to-do lists as an older
// program stored them, opened by the server: each test writes a project in
// the master database, marks the class as stored by an older version and
// reopens. The server migrates what the client would drop and fetch again.
#include "ServerModelFixture.h"

#include "ReceivedModel.h"

#include "ProjectModel.h"

#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbLog.h"
#include "DbProjectUpgrade.h"
#include "DbTaskDocument.h"

using namespace ServerModelTest;
using Vexil::Sync::SyncObject;

namespace {

class ServerProjectUpgrade : public MasterStoreTest {
protected:
  Project* newProject(const char* name) {
    // The group first: an allocation inside the project's arguments would
    // take the project's id.
    const std::uint32_t g = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
    auto* p = new (storage.get()) Project(g);
    p->setName(name);
    return p;
  }
  TaskTreeNode* addTask(TaskTreeNode* parent, const char* name) { return receivedTask(parent, name); }
  Account* admin() { return dynamic_cast<Accounts*>(common()->accounts())->findAccountByLogin("Admin"); }
};

TEST_F(ServerProjectUpgrade, AVersionZeroProjectGetsEveryLaterPart) {
  std::uint32_t id = 0, oldAttributes = 0;
  change([&] {
    Project* p = newProject("Bridge");
    id = p->getId();
    // Version 0 had no log, no models and kept its options in the task
    // tree's group.
    ProjectUpgrade::rawLog(p).setId(0);
    p->setTaskStateModel(nullptr);
    p->setDocStateModel(nullptr);
    p->options()->setGroupId(p->taskTreeRoot()->groupId());
    p->workingTime()->setGroupId(p->taskTreeRoot()->groupId());
    oldAttributes = p->taskAttributes()->getId();
  });
  reopenAs({{"Project", 0}});

  auto* p = find<Project>(id);
  ASSERT_NE(p, nullptr);
  const std::uint32_t treeGroup = p->taskTreeRoot()->groupId();
  SyncObject* log = p->rawLog();
  ASSERT_NE(dynamic_cast<SyncRawLog*>(log), nullptr);
  EXPECT_NE(log->groupId(), treeGroup);
  EXPECT_NE(log->groupId(), p->groupId());
  EXPECT_EQ(p->taskStateModel(), common()->taskStateModels()->at(0));
  EXPECT_EQ(p->docStateModel(), common()->docStateModels()->at(0));
  EXPECT_EQ(p->isOnServer(), storage->hasMasterId(id));
  EXPECT_EQ(p->options()->project(), p);
  ASSERT_NE(p->taskAttributes(), nullptr);
  EXPECT_NE(p->taskAttributes()->getId(), oldAttributes);
  EXPECT_EQ(p->taskAttributes()->groupId(), treeGroup);
  EXPECT_EQ(p->options()->groupId(), p->groupId());
  EXPECT_EQ(p->workingTime()->groupId(), p->groupId());
}

// Options and working time leave the task tree's group for stored versions
// up to 10; the log (with its packed chunks) gets a group of its own up to
// 11.
TEST_F(ServerProjectUpgrade, OptionsAndLogMoveByStoredVersion) {
  struct Case {
    std::uint32_t version;
    bool optionsMove;
    bool logMoves;
  };
  const Case cases[] = {{10, true, true}, {11, false, true}, {12, false, false}};
  bool withChunk = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::uint32_t id = 0, logGroup = 0, chunkGroup = 0;
    change([&] {
      Project* p = newProject("Tunnel");
      id = p->getId();
      p->options()->setGroupId(p->taskTreeRoot()->groupId());
      p->workingTime()->setGroupId(p->taskTreeRoot()->groupId());
      auto* log = static_cast<SyncRawLog*>(p->rawLog());
      // One packed chunk and one entry after it.
      while (withChunk && log->chunkCount() == 0) log->append(0, "entry", 0);
      log->append(0, "last", 0);
      logGroup = log->groupId();
      if (log->chunkCount()) chunkGroup = log->chunkAt(0)->groupId();
    });
    reopenAs({{"Project", c.version}});

    Project* p = find<Project>(id);
    ASSERT_NE(p, nullptr);
    const std::uint32_t treeGroup = p->taskTreeRoot()->groupId();
    EXPECT_EQ(p->options()->groupId(), c.optionsMove ? p->groupId() : treeGroup);
    EXPECT_EQ(p->workingTime()->groupId(), c.optionsMove ? p->groupId() : treeGroup);
    auto* log = static_cast<SyncRawLog*>(p->rawLog());
    EXPECT_EQ(log->groupId() != logGroup, c.logMoves);
    ASSERT_GE(log->activeCount(), 1u);
    for (std::uint32_t i = 0; i < log->activeCount(); ++i) EXPECT_EQ(log->activeAt(i)->groupId(), log->groupId());
    if (withChunk) {
      ASSERT_EQ(log->chunkCount(), 1u);
      EXPECT_EQ(log->chunkAt(0)->groupId(), c.logMoves ? log->groupId() : chunkGroup);
      EXPECT_EQ(log->count(), SyncRawLog::ELEMS_PER_BLOB + 1);
      EXPECT_EQ(log->getItem(SyncRawLog::ELEMS_PER_BLOB - 1).text, "entry");
    }
    withChunk = false;
  }
}

// The server gives stored options their project-detail values from the two
// old texts, also for a project it already holds; options stored under
// version 3 or older had no texts.
TEST_F(ServerProjectUpgrade, OptionsGetTheirDetailValuesFromTheOldTexts) {
  struct Case {
    std::uint32_t version;
    const char* company;
    const char* comments;
    bool newValues;
  };
  const Case cases[] = {
      {5, "Acme", "Night shifts", true},
      {4, "Acme", "", true},
      {3, "", "", true},
      {6, nullptr, nullptr, false},
  };
  AccountExtraParamDescrList* details = common()->projectExtraParamDescrs();
  ASSERT_EQ(details->size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::uint32_t id = 0, oldParams = 0;
    change([&] {
      Project* p = newProject("Canal");
      p->setOnServer();
      ProjectOptions* o = p->options();
      id = o->getId();
      oldParams = o->accountParams()->getId();
      // The texts as the older program kept them; the company text is the
      // sixth field from the end, the details text follows it.
      char* bytes = reinterpret_cast<char*>(o);
      const std::size_t company = sizeof(ProjectOptions) - 6 * 4;
      reinterpret_cast<Vexil::Odb::OdbString*>(bytes + company)[0] = "Acme";
      ASSERT_EQ(text(o->company()), "Acme");
      if (c.version == 5) reinterpret_cast<Vexil::Odb::OdbString*>(bytes + company)[1] = "Night shifts";
    });
    reopenAs({{"ProjectOptions", c.version}});

    auto* o = find<ProjectOptions>(id);
    ASSERT_NE(o, nullptr);
    auto* params = dynamic_cast<AccountParams*>(o->accountParams());
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->getId() != oldParams, c.newValues);
    if (!c.newValues) continue;
    EXPECT_EQ(params->groupId(), o->groupId());
    EXPECT_EQ(params->getValue(details->at(0)).toString(), c.company);
    EXPECT_EQ(params->getValue(details->at(1)).toString(), c.comments);
  }
}

// Every task is the master copy on the server: the progress states of
// version 5 are renumbered and values of details that are gone dropped.
TEST_F(ServerProjectUpgrade, EveryTaskGetsItsStatesRenumberedAndItsDetailsCleaned) {
  const std::uint8_t before[] = {1, 2, 3, 4, 5, 6};
  const std::uint8_t after[] = {1, 2, 2, 3, 3, 4};
  std::vector<std::uint32_t> ids;
  std::uint32_t numericId = 0, goneId = 0;
  change([&] {
    Project* p = newProject("Dam");
    AccountExtraParamDescrList* taskDetails = common()->taskExtraParamDescrs();
    auto* numeric = new (storage.get()) AccountExtraParamDescr(taskDetails->groupId());
    numeric->setType(AccountExtraParamDescr::ptNumeric);
    taskDetails->append(numeric);
    numericId = numeric->getId();
    // A descriptor the storage no longer holds.
    auto* gone = new (storage.get()) AccountExtraParamDescr(taskDetails->groupId());
    goneId = gone->getId();
    for (std::uint8_t state : before) {
      TaskTreeNode* t = addTask(p->taskTreeRoot(), "T");
      t->getExtra()->setUpgradedState(state, {}, {});
      auto& details = *reinterpret_cast<DbCustomDetails*>(t->detailValueBytes());
      for (AccountExtraParamDescr* d : {numeric, gone}) {
        details.pushBack(AccountExtraParam{});
        details.at(details.size() - 1).descriptor = d;
        details.at(details.size() - 1).setIntValue(42);
      }
      ids.push_back(t->getId());
    }
    delete gone;
  });
  ASSERT_FALSE(storage->isAllocated(goneId));
  reopenAs({{"TaskTreeNode", 5}});

  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto* t = find<TaskTreeNode>(ids[i]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getExtra()->stateIndex(), after[i]) << int(before[i]);
  }
  // Version 5 is older than 8: the detail values were emptied.
  EXPECT_EQ(reinterpret_cast<DbCustomDetails*>(find<TaskTreeNode>(ids[0])->detailValueBytes())->size(), 0u);

  // A task of version 8 keeps its values, numbers converted, the gone one
  // dropped.
  std::uint32_t id = 0;
  change([&] {
    TaskTreeNode* t = addTask(find<TaskTreeNode>(ids[0])->root(), "U");
    auto& details = *reinterpret_cast<DbCustomDetails*>(t->detailValueBytes());
    for (std::uint32_t d : {goneId, numericId}) {
      details.pushBack(AccountExtraParam{});
      details.at(details.size() - 1).descriptor.setId(d);
      details.at(details.size() - 1).setIntValue(42);
    }
    id = t->getId();
  });
  reopenAs({{"TaskTreeNode", 8}});
  auto& details = *reinterpret_cast<DbCustomDetails*>(find<TaskTreeNode>(id)->detailValueBytes());
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details.at(0).descriptor.getId(), numericId);
  EXPECT_EQ(details.at(0).doubleValue(), 42.0);
}

// The server keeps every content: the document's content and its
// revisions' contents move into one new group, and each revision names its
// document.
TEST_F(ServerProjectUpgrade, ADocumentKeepsItsContentsInAGroupOfTheirOwn) {
  std::uint32_t docId = 0, contentId = 0, revisionId = 0, revisionContentId = 0, extraId = 0;
  change([&] {
    Project* p = newProject("Lock");
    TaskTreeNode* t = addTask(p->taskTreeRoot(), "T");
    auto* doc = new (storage.get()) TaskDocument(t, "Plan", "Text", "plan.txt", 1);
    ReceivedModel::addDocument(t, doc);
    ASSERT_TRUE(doc->checkoutInProject(admin()->getId(), 0, false));
    ReceivedModel::addRevision(doc);
    ASSERT_EQ(doc->revisionCount(), 1u);
    DocRevision* revision = doc->revision(0);
    // As an older program kept them: contents in the document's group, the
    // revision without its document.
    doc->contentObject()->setGroupId(doc->groupId());
    revision->content()->setGroupId(doc->groupId());
    std::memset(reinterpret_cast<char*>(revision) + sizeof(DocRevision) - 4, 0, 4);
    ASSERT_EQ(revision->document(), nullptr);
    docId = doc->getId();
    contentId = doc->contentId();
    revisionId = revision->getId();
    revisionContentId = revision->content()->getId();
    extraId = doc->extra()->getId();
  });
  reopenAs({{"TaskDocument", 2}, {"DocRevision", 0}});

  auto* doc = find<TaskDocument>(docId);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->contentId(), contentId);
  MutableSyncBlob* content = doc->contentObject();
  ASSERT_NE(content, nullptr);
  EXPECT_NE(content->groupId(), doc->groupId());
  auto* revision = find<DocRevision>(revisionId);
  ASSERT_NE(revision, nullptr);
  EXPECT_EQ(revision->document(), doc);
  ASSERT_NE(revision->content(), nullptr);
  EXPECT_EQ(revision->content()->getId(), revisionContentId);
  EXPECT_EQ(revision->content()->groupId(), content->groupId());
  EXPECT_EQ(doc->extra()->getId(), extraId);

  // Version 1 gets a new extra as well.
  reopenAs({{"TaskDocument", 1}});
  doc = find<TaskDocument>(docId);
  ASSERT_NE(doc->extra(), nullptr);
  EXPECT_NE(doc->extra()->getId(), extraId);
  EXPECT_EQ(doc->extra()->groupId(), doc->groupId());
}

// A to-do list of version 0 that lists to-dos twice keeps each first
// sighting, the closed list walked before the active one; the later steps
// mark the lists' to-dos and give the list its record blob.
TEST_F(ServerProjectUpgrade, AVersionZeroToDoListLosesItsDuplicates) {
  std::uint32_t listId = 0, closedId = 0, activeId = 0;
  change([&] {
    Project* p = newProject("Weir");
    TaskTreeNode* a = addTask(p->taskTreeRoot(), "A");
    TaskTreeNode* b = addTask(p->taskTreeRoot(), "B");
    Account* account = admin();
    AccountTodoList* list = account->todoList();
    auto* closed = new (storage.get()) TodoElem(account, a, 0, nullptr);
    auto* active = new (storage.get()) TodoElem(account, b, 0, nullptr);
    list->add(closed);
    list->makeClose(closed);
    list->add(closed);
    list->add(active);
    list->add(active);
    ASSERT_EQ(list->closedCount(), 1u);
    ASSERT_EQ(list->activeCount(), 3u);
    closed->setClosed(false);
    active->setClosed(true);
    listId = list->getId();
    closedId = closed->getId();
    activeId = active->getId();
  });
  reopenAs({{"AccountTodoList", 0}});

  auto* list = find<AccountTodoList>(listId);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->closedCount(), 1u);
  ASSERT_EQ(list->activeCount(), 1u);
  EXPECT_EQ(list->at(0)->getId(), closedId);
  EXPECT_EQ(list->at(1)->getId(), activeId);
  // Removed from the lists, not destroyed.
  EXPECT_TRUE(find<TodoElem>(closedId)->isClosed());
  EXPECT_FALSE(find<TodoElem>(activeId)->isClosed());
  EXPECT_NE(list->recordBlobId(), 0u);
}

}  // namespace
