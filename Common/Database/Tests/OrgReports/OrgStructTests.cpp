// The organisation structure: groups of added nodes and their folders,
// timesheet totals over nodes, accounts and projects, the account relation
// and the client build's upgrade of older trees.
#include <utility>
#include <vector>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTodoList.h"
#include "Tests/Support/ModelTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace org_struct_tests {

using namespace ModelTest;

namespace {

// Every test starts with a fresh organisation root and an account directory. The helpers build on
// these: nodes hang below the root, accounts go into the directory, and projects are filed in node
// folders with hours booked by accounts. The totals under test are then read back through the
// nodes.
class OrgStruct : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    root = OrgStructRoot::create(storage.get());
    directory = Accounts::createDirectory(storage.get());
  }

  // The node is created on its own and gets its parent, level and groups only from addSubNode().
  OrgStructNode* addNode(OrgStructNode* parent, const char* name) {
    auto* node = new (storage.get()) OrgStructNode();
    node->setName(name);
    parent->addSubNode(node);
    return node;
  }
  Account* account(const char* userId) {
    Account* a = Account::create(directory, userId);
    EXPECT_TRUE(directory->addAccount(a));
    return a;
  }
  // A project filed in the folder with one task; each pair books hours for
  // an account (also through the account's to-do list).
  TestProject* project(SyncObjectFolder* folder, const std::vector<std::pair<Account*, int>>& bookings) {
    // The project, task and to-dos refer to each other by id, and the account's list id is set
    // too, so the hours can be found from the project side and from the account side.
    auto* p = new (storage.get()) TestProject(0);
    auto* task = new (storage.get()) TestTask(0);
    task->fProjectId = p->getId();
    p->fRoot = task;
    for (const auto& [who, hours] : bookings) {
      auto* todo = new (storage.get()) TestTodo(0);
      todo->fTaskId = task->getId();
      todo->fAccountId = who->getId();
      todo->fListId = who->todoList()->getId();
      // The same to-do goes into the task's list and the account's; totals by projects and by
      // accounts would disagree if either were left out.
      task->fTodos.append(todo);
      who->addTodo(todo);
      // The hours are not stored in the to-do but in the test model's value table under the
      // to-do's id.
      model.values[todo->getId()] = PolyVar(GTimeDuration::hours(hours));
    }
    folder->append(p, true);
    return p;
  }
  // An empty total becomes -1, so it cannot be mistaken for a real total of 0 hours. Otherwise
  // milliseconds are divided by 3600000, so 7 hours gives exactly 7.0.
  static double hoursOf(const PolyVar& v) {
    if (v.getType() == 0) return -1;  // empty
    return double(v.toGTimeDuration().toMilliseconds()) / 3600000.0;
  }

  OrgStructRoot* root = nullptr;
  Accounts* directory = nullptr;
};

TEST_F(OrgStruct, ANewRootHasItsGroupsAndName) {
  EXPECT_STREQ(root->getName().c_str(), "Organization Structure");
  EXPECT_EQ(root->root(), root);
  EXPECT_EQ(root->level(), 0u);
  // Two distinct groups are in play: the structure group holds the root and its project folder,
  // the template group holds the three template folders.
  const std::uint32_t structure = root->groupId();
  const std::uint32_t templates = root->getProjectTemplatesFolder()->groupId();
  EXPECT_NE(structure, 0u);
  EXPECT_NE(templates, 0u);
  EXPECT_NE(structure, templates);
  EXPECT_EQ(root->getProjectFolder()->groupId(), structure);
  EXPECT_EQ(root->getTaskTemplatesFolder()->groupId(), templates);
  EXPECT_EQ(root->getDocumentTemplatesFolder()->groupId(), templates);
  EXPECT_STREQ(root->getDescription().c_str(), "");
}

TEST_F(OrgStruct, AddingANodeMovesItsFoldersIntoTheStructureAndTemplateGroups) {
  const std::uint32_t structure = root->groupId();
  const std::uint32_t templates = root->getProjectTemplatesFolder()->groupId();
  const std::uint32_t elsewhere = newGroup();

  // The new node is not attached yet, so its folders and their contents can be scattered over a
  // foreign group first.
  auto* node = new (storage.get()) OrgStructNode();
  // Folders, a sub-folder and filed objects in other groups first.
  node->getProjectFolder()->setGroupId(elsewhere);
  auto* sub = new (storage.get()) SyncObjectFolder(elsewhere);
  node->getDocumentTemplatesFolder()->addSubFolder(sub);
  auto* inSub = new (storage.get()) TestProject(elsewhere);
  sub->append(inSub, false);
  auto* inTask = new (storage.get()) TestProject(elsewhere);
  node->getTaskTemplatesFolder()->append(inTask, false);
  auto* subSub = new (storage.get()) SyncObjectFolder(elsewhere);
  sub->addSubFolder(subSub);
  // Set after attaching, so the nested folder starts outside the template group whatever
  // addSubFolder() did to it.
  subSub->setGroupId(elsewhere);

  // This one call must set level and parent, put the node and its project folder into the
  // structure group, and carry the template group down through folders, sub-folders and filed
  // projects.
  root->addSubNode(node);
  EXPECT_EQ(node->level(), 1u);
  EXPECT_EQ(node->parent(), root);
  EXPECT_EQ(node->root(), root);
  EXPECT_EQ(node->groupId(), structure);
  EXPECT_EQ(node->getProjectFolder()->groupId(), structure);
  for (SyncObject* o : std::vector<SyncObject*>{node->getProjectTemplatesFolder(), node->getTaskTemplatesFolder(),
                                                node->getDocumentTemplatesFolder(), sub, subSub, inSub, inTask})
    EXPECT_EQ(o->groupId(), templates) << o->getId();

  // A node added below it gets the same treatment.
  auto* child = new (storage.get()) OrgStructNode();
  // Only this folder is moved away; the node's parent is not the root this time, so the groups
  // have to come down through an intermediate node.
  child->getTaskTemplatesFolder()->setGroupId(elsewhere);
  node->addSubNode(child);
  EXPECT_EQ(child->level(), 2u);
  EXPECT_EQ(child->groupId(), structure);
  EXPECT_EQ(child->getTaskTemplatesFolder()->groupId(), templates);

  // Re-applying a group walks the children's template folders too.
  const std::uint32_t other = newGroup();
  // Called on the root, the change must reach a folder two levels down and a project filed in a
  // sub-folder. Project folders are not template folders and keep the structure group.
  root->applyTemplateGroup(other);
  EXPECT_EQ(child->getTaskTemplatesFolder()->groupId(), other);
  EXPECT_EQ(inSub->groupId(), other);
  EXPECT_EQ(child->getProjectFolder()->groupId(), structure);
}

// Hours by folder: Sales 1 + 2 + 4 = 7, the 4 being in a sub-folder, East 8, Labs 16 and the root
// 32. Hours by account: ann 1 + 4 = 5, bob 2 + 8 = 10 and cid 16 + 32 = 48. Both views add up to
// 63 for the whole tree, but they differ for a single node.
TEST_F(OrgStruct, SubtreeTotalsOverAccountsNodesAndProjects) {
  OrgStructNode* sales = addNode(root, "Sales");
  OrgStructNode* east = addNode(sales, "East");
  OrgStructNode* labs = addNode(root, "Labs");
  Account* ann = account("ann");
  Account* bob = account("bob");
  Account* cid = account("cid");
  // Bob belongs to East yet also books in a Sales project, which is what separates the two ways of
  // counting.
  setAccountOrgStruct(ann, sales);
  setAccountOrgStruct(bob, east);
  setAccountOrgStruct(cid, labs);
  TestProject* p1 = project(sales->getProjectFolder(), {{ann, 1}, {bob, 2}});
  auto* subFolder = new (storage.get()) SyncObjectFolder(0);
  sales->getProjectFolder()->addSubFolder(subFolder);
  project(subFolder, {{ann, 4}});
  project(east->getProjectFolder(), {{bob, 8}});
  project(labs->getProjectFolder(), {{cid, 16}});
  // Filed at the root itself, so these hours count in the root's subtree total but in no child's.
  project(root->getProjectFolder(), {{cid, 32}});

  struct Case {
    const char* name;
    // An empty set means no restriction; a filled one admits only the ids it names.
    std::set<std::uint32_t> accounts, nodes, projects;
    // 1 sums the hours of the accounts assigned to a node, wherever they were booked; 0 sums the
    // projects filed in the node's folder and its sub-folders.
    std::uint8_t byAccounts;
    double sales, salesSubtree, rootSubtree;
  };
  // The node set restricts children only, and the node asked always counts. With Sales and Labs
  // admitted the root gives 32 + 7 + 16 = 55 without East's 8; with an id that matches no child it
  // gives its own 32. For p1 by accounts, Sales has ann's 1 hour, and its subtree adds bob's 2
  // from East to make 3.
  const std::vector<Case> cases = {
      {"all by projects", {}, {}, {}, 0, 7, 15, 63},
      {"all by accounts", {}, {}, {}, 1, 5, 15, 63},
      {"ann only, by accounts", {ann->getId()}, {}, {}, 1, 5, 5, 5},
      {"ann only, by projects", {ann->getId()}, {}, {}, 0, 5, 5, 5},
      {"east left out", {}, {sales->getId(), labs->getId()}, {}, 0, 7, 7, 55},
      {"no child admitted", {}, {cid->getId()}, {}, 0, 7, 7, 32},
      {"one project", {}, {}, {p1->getId()}, 0, 3, 3, 3},
      {"one project, by accounts", {}, {}, {p1->getId()}, 1, 1, 3, 3},
  };
  for (const Case& c : cases) {
    TimesheetValueQuery q;
    q.accounts = c.accounts;
    q.orgNodes = c.nodes;
    q.projects = c.projects;
    // Each case is read three ways: the node alone, its subtree, and the whole tree from the root.
    EXPECT_EQ(hoursOf(sales->sumTimesheetValues(q, 1, c.byAccounts)), c.sales) << c.name;
    EXPECT_EQ(hoursOf(sales->sumSubtreeTimesheetValues(q, 1, c.byAccounts)), c.salesSubtree) << c.name;
    EXPECT_EQ(hoursOf(root->sumSubtreeTimesheetValues(q, 1, c.byAccounts)), c.rootSubtree) << c.name;
  }
}

TEST_F(OrgStruct, EmptyTotalsAreTheEmptyValue) {
  OrgStructNode* empty = addNode(root, "Empty");
  TimesheetValueQuery all;
  // With nothing to add the result has type 0, the empty value, and is not a duration of zero.
  EXPECT_EQ(empty->sumTimesheetValues(all, 1, 1).getType(), 0);
  EXPECT_EQ(empty->sumTimesheetValues(all, 1, 0).getType(), 0);
  EXPECT_EQ(empty->sumSubtreeTimesheetValues(all, 1, 0).getType(), 0);
  // A set naming no member: the account total is empty, the project total not.
  Account* ann = account("ann");
  Account* bob = account("bob");
  setAccountOrgStruct(ann, empty);
  project(empty->getProjectFolder(), {{ann, 3}});
  TimesheetValueQuery onlyBob;
  // Ann is the node's only account, so a query for bob alone leaves nothing to add up by accounts.
  onlyBob.accounts = {bob->getId()};
  EXPECT_EQ(empty->sumTimesheetValues(onlyBob, 1, 1).getType(), 0);
  EXPECT_EQ(hoursOf(empty->sumTimesheetValues(all, 1, 0)), 3);
}

TEST_F(OrgStruct, CollectProjectsEmptiesTheSetAndWalksSubFolders) {
  OrgStructNode* node = addNode(root, "Unit");
  TestProject* a = project(node->getProjectFolder(), {});
  auto* sub = new (storage.get()) SyncObjectFolder(0);
  node->getProjectFolder()->addSubFolder(sub);
  TestProject* b = project(sub, {});
  OrgStructNode* child = addNode(node, "Child");
  project(child->getProjectFolder(), {});
  // The made-up id must be gone afterwards: collectProjects() replaces the contents of the set and
  // does not add to them.
  std::set<std::uint32_t> projects = {12345};
  node->collectProjects(projects);
  // The project in the sub-folder is included, but the child node's project is not, so the walk
  // follows folders and not nodes.
  EXPECT_EQ(projects, (std::set<std::uint32_t>{a->getId(), b->getId()}));
}

TEST_F(OrgStruct, AccountsFollowTheirNodeAndOutliveIt) {
  OrgStructNode* a = addNode(root, "A");
  OrgStructNode* b = addNode(root, "B");
  OrgStructNode* b1 = addNode(b, "B1");
  Account* ann = account("ann");
  Account* bob = account("bob");
  setAccountOrgStruct(ann, a);
  setAccountOrgStruct(bob, a);
  // Assigning ann a second time must also take her off the first node, which leaves bob as its
  // account at index 0.
  setAccountOrgStruct(ann, b1);
  ASSERT_EQ(a->accountCount(), 1u);
  EXPECT_EQ(a->accountAt(0), bob);
  ASSERT_EQ(b1->accountCount(), 1u);
  EXPECT_EQ(ann->orgStruct(), b1);
  // The ids are read before the removal destroys the node and its folder.
  const std::uint32_t b1Id = b1->getId();
  const std::uint32_t folderId = b1->projectFolderId();
  // Index 1 is b, the second node added. Removing it also deletes its child b1 with that node's
  // project folder, while ann survives and loses only her reference to the node.
  root->removeSubNode(1);
  EXPECT_EQ(storage->findObject(b1Id), nullptr);
  EXPECT_EQ(storage->findObject(folderId), nullptr);
  EXPECT_EQ(ann->orgStruct(), nullptr);
  EXPECT_EQ(bob->orgStruct(), a);
  EXPECT_EQ(root->getSubNodeCount(), 1);
}

TEST_F(OrgStruct, ProjectFoldersFileAndRemoveProjects) {
  auto* folder = root->getProjectFolder();
  auto* p = new (storage.get()) TestProject(0);
  folder->addProject(p);
  ASSERT_EQ(folder->size(), 1u);
  // Removing with false takes the project out of the folder but leaves the object in the storage.
  folder->removeProject(p, false);
  EXPECT_EQ(folder->size(), 0u);
  EXPECT_NE(storage->findObject(p->getId()), nullptr);
}

// Filing moves the project into the folder's group, also from one folder to
// another, so whoever reads the folder's group gets the project.
TEST_F(OrgStruct, FilingAProjectMovesItIntoTheFoldersGroup) {
  ProjectFolder* first = root->getProjectFolder();
  auto* second = new (storage.get()) ProjectFolder();
  second->setGroupId(newGroup());
  // The groups must differ here, or the check after the second filing would prove nothing.
  ASSERT_NE(first->groupId(), second->groupId());
  auto* p = new (storage.get()) TestProject(0);
  first->addProject(p);
  EXPECT_EQ(p->groupId(), first->groupId());
  // The project is taken out of the first folder before it is filed in the second.
  first->removeProject(p, false);
  second->addProject(p);
  EXPECT_EQ(p->groupId(), second->groupId());
  ASSERT_EQ(second->size(), 1u);
}

// The client build drops the template folders of trees stored before
// version 3 and clears the nodes' references to them; the filed objects stay.
TEST_F(OrgStruct, ClientUpgradeClearsReferencesOfDestroyedTemplateFolders) {
  OrgStructNode* node = addNode(root, "Unit");
  auto* kept = new (storage.get()) TestProject(0);
  node->getDocumentTemplatesFolder()->append(kept, false);
  // Only ids outlast the reopen, so everything checked later is noted here, including the folder
  // that is expected to disappear.
  const std::uint32_t rootId = root->getId(), nodeId = node->getId(), keptId = kept->getId();
  const std::uint32_t folderId = node->documentTemplatesFolderId();
  const std::uint32_t projectFolderId = node->projectFolderId();
  // Version 2 is below 3, so the next open treats the tree as an old one.
  setStoredVersion("OrgStructRoot", 2);
  reopen();
  auto* r = find<OrgStructRoot>(rootId);
  auto* n = find<OrgStructNode>(nodeId);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(n, nullptr);
  // Only the client build runs the checks on the upgrade; in other builds the test ends with the
  // root and node being found again.
  if (kSlaveStorage) {
    EXPECT_EQ(storage->findObject(folderId), nullptr);
    EXPECT_NE(storage->findObject(keptId), nullptr);
    // The root carries the same folder references as any other node, so both are checked.
    for (OrgStructNode* x : {static_cast<OrgStructNode*>(r), n}) {
      EXPECT_EQ(x->projectTemplatesFolderId(), 0u);
      EXPECT_EQ(x->taskTemplatesFolderId(), 0u);
      EXPECT_EQ(x->documentTemplatesFolderId(), 0u);
    }
    // The project folder is not a template folder, and its reference must survive the upgrade.
    EXPECT_EQ(n->projectFolderId(), projectFolderId);
  }
}

}  // namespace

}  // namespace org_struct_tests
