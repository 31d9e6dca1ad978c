// Object sets: the graph of an object and its duplication into the same or
// another storage, with references redirected to the copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "Tests/Support/CapturingTracer.h"
#include "_Arena.h"
#include "_OdbObjectSet.h"
#include "_OdbTree.h"

using namespace ContainerTest;

namespace {

class DupNode;
class DupRoot;

// Holds the context each copyAfterAssign call received, in call order. It is shared by all tests
// here, so SetUp clears it.
std::vector<void*> gContexts;

#pragma pack(push, 1)
// A tree node with one member for each kind of reference the duplication treats: a peer, an
// outside object and a list. A new member must be added to both copyFrom and copyTo, or copies
// lose it.
class DupNode : public TreeNodeT<OdbObject, DupNode, DupRoot> {
  ODB_DECLARE_CLASS(DupNode)

public:
  DupNode() = default;
  explicit DupNode(OdbVtblTag tag) : TreeNodeT(tag), fPeer(tag), fOutside(tag), fLinks(tag) {}

  void copyFrom(OdbObject* source) override {
    TreeNodeT::copyFrom(source);
    auto* s = static_cast<DupNode*>(source);
    fName = s->fName;
    fPeer = s->fPeer;
    fOutside = s->fOutside;
    fLinks = s->fLinks;
    fDeleteOnCopy = s->fDeleteOnCopy;
  }
  void copyTo(OdbObject* destination) override {
    TreeNodeT::copyTo(destination);
    auto* d = static_cast<DupNode*>(destination);
    d->fName = fName;
    d->fPeer = fPeer;
    d->fOutside = fOutside;
    d->fLinks = fLinks;
    d->fDeleteOnCopy = fDeleteOnCopy;
  }
  // A copy marked so leaves its parent and deletes itself.
  void copyAfterAssign(OdbObject*, void* context) override {
    // The context is noted before the possible delete, so a copy that removes itself is still
    // counted.
    gContexts.push_back(context);
    if (!fDeleteOnCopy) return;
    // Leaving the parent first keeps its child list from naming a deleted object. After the delete
    // that follows, no member may be touched.
    if (DupNode* p = parent()) p->fSubNodes.remove(this, false);
    delete this;
  }

  OdbString fName;
  OdbObjPtr<OdbObject> fPeer;
  OdbObjPtr<OdbObject> fOutside;
  OdbPtrVector<OdbObject, 0> fLinks;
  // The flag is copied like any other member, so it is set in the copy by the time the hook runs
  // there. The source object keeps its flag and stays alive.
  std::uint8_t fDeleteOnCopy = 0;
};

class DupRoot : public TreeRootT<OdbObject, DupNode, DupRoot> {
  ODB_DECLARE_CLASS(DupRoot)

public:
  DupRoot() = default;
  explicit DupRoot(OdbVtblTag tag) : TreeRootT(tag) {}
};
#pragma pack(pop)

ODB_REGISTER_CLASS(DupNode, OdbObject, 1)
ODB_REGISTER_CLASS(DupRoot, DupNode, 1)

class ObjectSetTest : public ::testing::Test {
protected:
  void SetUp() override { gContexts.clear(); }
  DupNode* node(const char* name) {
    auto* n = new (source.get()) DupNode;
    n->fName = name;
    return n;
  }
  // The class sets in the duplicate parameters hold class ids, not descriptors.
  std::uint16_t classOf(const OdbClassDescriptor& d) { return d.classId(); }

  OpenedStorage source;
};

TEST_F(ObjectSetTest, DuplicatesAThreeLevelTreeIntoAnotherStorage) {
  // root -> {a, b}; a -> {a1, a2}; b -> {b1, b2}. b2 deletes its copy.
  DupRoot* root = new (source.get()) DupRoot;
  root->fName = "root";
  DupNode* a = node("a");
  DupNode* b = node("b");
  root->addSubNode(a);
  root->addSubNode(b);
  DupNode* a1 = node("a1");
  DupNode* a2 = node("a2");
  DupNode* b1 = node("b1");
  DupNode* b2 = node("b2");
  a->addSubNode(a1);
  a->addSubNode(a2);
  b->addSubNode(b1);
  b->addSubNode(b2);
  b2->fDeleteOnCopy = 1;
  SharedLeaf* sharedOutside = new (source.get()) SharedLeaf;
  Leaf* otherOutside = new (source.get()) Leaf;
  a1->fPeer = b;                      // internal: redirected
  a1->fOutside = sharedOutside;       // shared class: kept
  a2->fOutside = otherOutside;        // another class: null
  a2->fLinks.append(b1);
  a2->fLinks.append(nullptr);
  a2->fLinks.append(otherOutside);

  OpenedStorage destination;
  OdbObject::DuplicateParams params;
  params.clearFlags();
  params.sharedClasses.insert(classOf(SharedLeaf::classDescriptor));
  // The trace is the test's only way to learn the id of the copy that deletes itself, since that
  // copy is gone from the tree and from idMap afterwards.
  Vexil::Testing::CapturingTracer tracer({"_OdbObject"}, 1);
  auto* copy = static_cast<DupRoot*>(root->duplicateObjectSet(params, destination.get()));

  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(StorageMap::findStorage(copy), destination.get());
  // The duplication switches the thread's transfer mode while it works and must leave the default
  // copy mode behind.
  EXPECT_EQ(transferMode(), tmCopy);
  // Every object of the graph has its copy, except the one that deleted itself.
  EXPECT_EQ(params.idMap.size(), 6u);
  for (OdbObject* o : std::vector<OdbObject*>{root, a, b, a1, a2, b1}) EXPECT_TRUE(params.idMap.contains(o->getId()));
  EXPECT_FALSE(params.idMap.contains(b2->getId()));
  // Seven are the tree's own nodes, b2 included. The two outside leaves are not counted, because
  // their classes are not followed.
  EXPECT_TRUE(tracer.has("OS: enumObjectsSet object count = 7"));
  char prefix[32];
  // The trace prints ids in hexadecimal, the source's before the arrow and the copy's after it.
  // What follows the prefix is the id of b2's copy, which is why it is parsed with base 16 below.
  std::snprintf(prefix, sizeof prefix, "OS: idMap %X -> ", unsigned(b2->getId()));
  std::string b2Copy;
  for (const std::string& line : tracer.lines)
    if (line.rfind(prefix, 0) == 0) b2Copy = line.substr(std::strlen(prefix));
  ASSERT_FALSE(b2Copy.empty());
  EXPECT_TRUE(tracer.has("OS: " + b2Copy + " deleted itself."));
  // The copy that deleted itself must also have given its memory back to the destination storage.
  EXPECT_FALSE(destination->isAllocated(std::uint32_t(std::stoul(b2Copy, nullptr, 16))));
  EXPECT_TRUE(tracer.has("OS: done."));

  // The copied tree, linked among the copies.
  EXPECT_STREQ(copy->fName.c_str(), "root");
  EXPECT_EQ(copy->root(), copy);
  ASSERT_EQ(copy->subNodeCount(), 2);
  DupNode* ca = copy->subNode(0);
  DupNode* cb = copy->subNode(1);
  EXPECT_STREQ(ca->fName.c_str(), "a");
  EXPECT_EQ(ca->parent(), copy);
  EXPECT_EQ(cb->root(), copy);
  ASSERT_EQ(ca->subNodeCount(), 2);
  ASSERT_EQ(cb->subNodeCount(), 1);  // b2's copy left
  DupNode* ca1 = ca->subNode(0);
  DupNode* ca2 = ca->subNode(1);
  DupNode* cb1 = cb->subNode(0);
  EXPECT_EQ(ca1->level(), 2u);
  EXPECT_EQ(ca1->parent(), ca);
  EXPECT_STREQ(cb1->fName.c_str(), "b1");
  // The text must have been allocated anew in the destination. A string still lying in the source
  // storage would break once that storage closes.
  EXPECT_EQ(StorageMap::findStorage(cb1->fName.c_str()), destination.get());
  // References.
  EXPECT_EQ(ca1->fPeer.getId(), cb->getId());
  // A reference to a shared class keeps the source's id, even though the copy lives in another
  // storage.
  EXPECT_EQ(ca1->fOutside.getId(), sharedOutside->getId());
  EXPECT_EQ(ca2->fOutside.getId(), 0u);
  // The source list was b1, null and otherOutside. The entry for otherOutside is dropped and the
  // null stays, so two of three remain. A single reference to the same object is set to 0 instead,
  // as fOutside of a2's copy shows.
  ASSERT_EQ(ca2->fLinks.size(), 2u);
  EXPECT_EQ(ca2->fLinks.idAt(0), cb1->getId());
  EXPECT_EQ(ca2->fLinks.idAt(1), 0u);
  // The source is untouched.
  EXPECT_EQ(a2->fLinks.size(), 3u);
  EXPECT_EQ(b->subNodeCount(), 2);
  // Every copy's hook saw the params' context.
  EXPECT_EQ(gContexts.size(), 7u);
  // Seven calls for six remaining copies: the hook also ran for the copy of b2 before it was
  // deleted.
  for (void* c : gContexts) EXPECT_EQ(c, params.options);
}

TEST_F(ObjectSetTest, FollowedClassesJoinThroughReferencesOnceEach) {
  DupNode* a = node("a");
  DupNode* b = node("b");
  a->fPeer = b;
  b->fPeer = a;  // a cycle of plain references
  OdbObject::DuplicateParams params;
  OdbIdSet set;
  a->enumObjectsSet(params, set);
  // With no followed classes a plain reference does not bring in its target, so only the starting
  // object is in the set.
  EXPECT_EQ(set.size(), 1u);

  params.followedClasses.insert(classOf(DupNode::classDescriptor));
  set.clear();
  a->enumObjectsSet(params, set);
  // Now a leads to b and b back to a. The walk ends because an id already in the set is not
  // entered again, which gives 2.
  EXPECT_EQ(set.size(), 2u);

  // Into the same storage: two new objects referring to each other.
  auto* copy = static_cast<DupNode*>(a->duplicateObjectSet(params, source.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  auto* copyOfB = static_cast<DupNode*>(copy->fPeer.get());
  ASSERT_NE(copyOfB, nullptr);
  EXPECT_NE(copyOfB, b);
  // The cycle is closed among the copies. If this reference still led to a, changing the copies
  // could reach back into the originals.
  EXPECT_EQ(copyOfB->fPeer.getId(), copy->getId());
  EXPECT_STREQ(copyOfB->fName.c_str(), "b");
}

TEST_F(ObjectSetTest, ExcludedClassesLeaveTheSet) {
  DupRoot* root = new (source.get()) DupRoot;
  DupNode* child = node("child");
  root->addSubNode(child);
  OdbObject::DuplicateParams params;
  params.excludedClasses.insert(classOf(DupRoot::classDescriptor));
  Vexil::Testing::CapturingTracer tracer({"_OdbObject"}, 1);
  OdbIdSet set;
  root->enumObjectsSet(params, set);
  // The root is left out but its child remains, so an excluded class loses only its own objects
  // and not what was found through them.
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.contains(child->getId()));
  char line[64];
  std::snprintf(line, sizeof line, "OS: erase object %X ", unsigned(root->getId()));
  EXPECT_TRUE(tracer.has(line));
  std::snprintf(line, sizeof line, "OS: Enumed object %X - class DupNode", unsigned(child->getId()));
  EXPECT_TRUE(tracer.has(line));
  // The object's own class is excluded: no copy of it comes back.
  EXPECT_EQ(root->duplicateObjectSet(params, source.get()), nullptr);
}

}  // namespace
