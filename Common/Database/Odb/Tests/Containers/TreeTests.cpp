// Persistent trees: links and levels on insertion, the model events and the
// derived class's hooks in their order, removal with the subtree, and the
// index checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "_OdbTree.h"
#include "_assert.h"

using namespace ContainerTest;
using Vexil::Debug::ExAssertFailed;

namespace {

// What happened, in order: hooks and model events.
std::vector<std::string> gLog;

// Builds one log line, so entry("added", 5, 9) gives "added(5,9)". The hooks and the event handler
// both use it, which lets a test compare their combined order with one list of strings.
std::string entry(const char* what, std::uint32_t a, std::uint32_t b) {
  return std::string(what) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

class TestNode;
class TestRoot;

#pragma pack(push, 1)
class TestNode : public TreeNodeT<OdbObject, TestNode, TestRoot> {
  ODB_DECLARE_CLASS(TestNode)

public:
  TestNode() = default;
  explicit TestNode(OdbVtblTag tag) : TreeNodeT(tag) {}
  ~TestNode() override { ++destroyed; }

  // The hook has no child to report, so its second number is a fixed 0, while subNodeAdded logs
  // the child's id there.
  void beforeSubNodesChange() override { gLog.push_back(entry("before", getId(), 0)); }
  void subNodeAdded(TestNode* node) override { gLog.push_back(entry("added", getId(), node->getId())); }

  // Counts destroyed nodes of the whole tree, the root included. It is static and outlives each
  // test, so SetUp must zero it.
  static inline int destroyed = 0;
};

class TestRoot : public TreeRootT<OdbObject, TestNode, TestRoot> {
  ODB_DECLARE_CLASS(TestRoot)

public:
  TestRoot() = default;
  explicit TestRoot(OdbVtblTag tag) : TreeRootT(tag) {}
};
#pragma pack(pop)

// Under pack(1) no padding hides in these sizes: a node adds 25 bytes to OdbObject, and a root
// adds no fields to a node. A new field in either class breaks the check.
static_assert(sizeof(TestNode) == sizeof(OdbObject) + 25);
static_assert(sizeof(TestRoot) == sizeof(TestNode));

ODB_REGISTER_CLASS(TestNode, OdbObject, 1)
ODB_REGISTER_CLASS(TestRoot, TestNode, 1)

class RecordingHandler : public OdbEventHandler {
public:
  int onOdbEvent(std::uint32_t objectId, int code, std::intptr_t arg1, std::intptr_t arg2) override {
    // An unexpected code is logged as "?", and a nonzero arg2 appends "!". The expected lists hold
    // neither, so they also check that arg2 is zero.
    gLog.push_back(entry(code == ODB_EVENT_SUBNODE_ADDED ? "4096" : code == ODB_EVENT_SUBNODE_REMOVED ? "4097" : "?",
                         objectId, std::uint32_t(arg1)) +
                   (arg2 ? "!" : ""));
    return -1;
  }
};

class TreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    gLog.clear();
    TestNode::destroyed = 0;
    storage->addEventHandler(&handler);
  }
  TestNode* node() { return new (storage.get()) TestNode; }

  // Must stay declared before root, whose initializer allocates in this storage.
  OpenedStorage storage;
  RecordingHandler handler;
  TestRoot* root = new (storage.get()) TestRoot;
};

TEST_F(TreeTest, NewRootIsItsOwnRootAtLevelZero) {
  EXPECT_EQ(root->root(), root);
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(root->level(), 0u);
  EXPECT_EQ(root->subNodeCount(), 0);
  TestNode* loose = node();
  EXPECT_EQ(loose->root(), nullptr);
}

TEST_F(TreeTest, AddingLinksTheChildAndRaisesAddedAfterTheHooks) {
  TestNode* child = node();
  TestNode* grandchild = node();
  root->addSubNode(child);
  child->addSubNode(grandchild);
  EXPECT_EQ(child->level(), 1u);
  EXPECT_EQ(child->root(), root);
  EXPECT_EQ(child->parent(), root);
  EXPECT_EQ(grandchild->level(), 2u);
  EXPECT_EQ(grandchild->root(), root);
  EXPECT_EQ(grandchild->parent(), child);
  const std::uint32_t r = root->getId(), c = child->getId(), g = grandchild->getId();
  // Each insertion logs the hook before the change, the hook after it, then the event. The event
  // is raised on the root and carries the parent that took the child, not the child: (r,r) for the
  // first insertion, (r,c) for the second.
  EXPECT_EQ(gLog, (std::vector<std::string>{entry("before", r, 0), entry("added", r, c), entry("4096", r, r),
                                           entry("before", c, 0), entry("added", c, g), entry("4096", r, c)}));
}

TEST_F(TreeTest, InsertingAtAnIndexShiftsTheOthers) {
  TestNode* a = node();
  TestNode* b = node();
  TestNode* first = node();
  root->addSubNode(a);
  root->addSubNode(b);
  root->insertSubNode(0, first);
  ASSERT_EQ(root->subNodeCount(), 3);
  EXPECT_EQ(root->subNode(0), first);
  EXPECT_EQ(root->subNode(1), a);
  EXPECT_EQ(root->subNode(2), b);
  EXPECT_EQ(first->level(), 1u);
  // With three children, index 5 lies past the end and is refused rather than clamped to an
  // append.
  EXPECT_THROW(root->insertSubNode(5, node()), ExAssertFailed);
}

TEST_F(TreeTest, RemovingRaisesRemovedFirstAndDeletesTheSubtree) {
  TestNode* kids[3] = {node(), node(), node()};
  for (TestNode* k : kids) root->addSubNode(k);
  TestNode* deep = node();
  kids[1]->addSubNode(deep);
  // The ids are read now because both nodes are gone after the removal.
  const std::uint32_t doomed[] = {kids[1]->getId(), deep->getId()};
  gLog.clear();
  root->removeSubNode(1);
  // Here the event carries the removed child's id and comes before the hook. The subtree gives a
  // single event: deep is deleted without one of its own.
  EXPECT_EQ(gLog, (std::vector<std::string>{entry("4097", root->getId(), doomed[0]), entry("before", root->getId(), 0)}));
  EXPECT_EQ(TestNode::destroyed, 2);
  for (std::uint32_t id : doomed) EXPECT_FALSE(storage->isAllocated(id));
  ASSERT_EQ(root->subNodeCount(), 2);
  // The last child moves down from index 2 to 1 to close the gap.
  EXPECT_EQ(root->subNode(1), kids[2]);
}

TEST_F(TreeTest, IndexesOutsideTheChildrenFail) {
  root->addSubNode(node());
  // With one child only index 0 is valid, so these are the nearest misses on either side. Both
  // must fail the same check, named in the assertion text.
  for (int index : {-1, 1}) {
    try {
      root->subNode(index);
      ADD_FAILURE() << index;
    } catch (const ExAssertFailed& e) {
      EXPECT_NE(std::string(e.what()).find("index<fSize"), std::string::npos);
    }
  }
  EXPECT_THROW(root->removeSubNode(3), ExAssertFailed);
  // A node outside any tree cannot take children.
  TestNode* loose = node();
  try {
    loose->addSubNode(node());
    FAIL() << "no assertion";
  } catch (const ExAssertFailed& e) {
    // The text is matched so that an assertion raised for another reason does not pass the test.
    EXPECT_NE(std::string(e.what()).find("fid!=0"), std::string::npos);
  }
}

TEST_F(TreeTest, DeletingTheRootDeletesTheWholeTreeAndFreesEveryId) {
  std::vector<std::uint32_t> ids{root->getId()};
  for (int i = 0; i < 3; ++i) {
    TestNode* child = node();
    root->addSubNode(child);
    ids.push_back(child->getId());
    for (int j = 0; j < 2; ++j) {
      TestNode* leaf = node();
      child->addSubNode(leaf);
      ids.push_back(leaf->getId());
    }
  }
  delete root;
  // One root, three children and two leaves under each: 1 + 3 + 6 = 10.
  EXPECT_EQ(TestNode::destroyed, 10);
  for (std::uint32_t id : ids) EXPECT_FALSE(storage->isAllocated(id)) << id;
}

}  // namespace
