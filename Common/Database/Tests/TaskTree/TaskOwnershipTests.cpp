// What a task owns: its documents (with their revisions and content blobs)
// and the links that end at it go with it, also for tasks an older program
// stored with non-owning lists; its detail values are its own block, copied
// with the task and sent with its image.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DbCustomDetails.h"
#include "DbTaskDocument.h"
#include "TaskLayout.h"
#include "Tests/Support/PlanTestSupport.h"
#include "_OdbBlob.h"
#include "_OdbObjectSet.h"
#include "_OdbStream.h"

using namespace TaskTest;
using Vexil::Odb::OdbBlob;
using Vexil::Odb::OdbBlobStream;

namespace {

struct OwnerFlag : Vexil::Odb::OdbObjPtrVectorBase {
  static void clear(Vexil::Odb::OdbObjPtrVectorBase& v) {
    static constexpr std::uint8_t Vexil::Odb::OdbObjPtrVectorBase::*owner = &OwnerFlag::fOwner;
    v.*owner = 0;
  }
};

// The stream the synchronisation layer sends an object's image with.
class Collector : public Vexil::Odb::OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override { bytes.append(static_cast<const char*>(data), n); }
  std::string bytes;
};

class Replayer : public Vexil::Odb::OdbObjectInStream {
public:
  explicit Replayer(const std::string& bytes) : fBytes(bytes) {}
  void read(void* data, std::uint32_t n) override {
    if (fBytes.size() - fPos < n) throw Vexil::Odb::OdbStreamError("end of the recorded stream");
    std::memcpy(data, fBytes.data() + fPos, n);
    fPos += n;
  }

private:
  std::string fBytes;
  std::size_t fPos = 0;
};

void write(OdbBlob& blob, const std::string& text) {
  OdbBlobStream out(blob);
  out.setSize(0);
  out.writeExact(text.data(), unsigned(text.size()));
}

// Links are created and detached through the planning unit's hooks.
class TaskOwnership : public PlanTest {
protected:
  void SetUp() override {
    PlanTest::SetUp();
    before = addTask(root, "Before");
    after = addTask(root, "After");
    storage->commit();
  }
  void TearDown() override {
    PlanTest::TearDown();
    TaskTreeNode::setPlanHooks({});
  }
  // Objects other than groups and their chains, which outlive their members.
  std::uint32_t ownedObjectCount() {
    std::uint32_t n = 0;
    for (std::uint32_t id = 1; id < 5000; ++id) {
      if (!storage->isAllocated(id)) continue;
      OdbObject* o = storage->findObject(id);
      n += !dynamic_cast<SyncGroupId*>(o) && std::string(o->getClass()->name) != "ObjectGroupChain";
    }
    return n;
  }
  // Blob files on disk (the blob logs apart).
  std::uint32_t blobFileCount() {
    const std::filesystem::path folder(storage->imp()->blobFolder().c_str());
    std::uint32_t n = 0;
    if (!std::filesystem::exists(folder)) return 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      n += e.is_regular_file() && e.path().extension() != ".lgb" &&
           e.path().lexically_relative(folder).begin()->string() != "LOG";
    return n;
  }
  // A task with a document holding content and one revision, a link from
  // `before` and a link to `after`.
  TaskTreeNode* documentedLinkedTask(TaskTreeNode* parent, const char* name) {
    TaskTreeNode* t = addTask(parent, name);
    auto* d = new (storage.get()) TaskDocument(t, "Brief", "Text", "brief.txt", 0);
    t->addDocument(d);
    write(d->getContentBlob(), "version one");
    EXPECT_TRUE(d->checkin(false));
    EXPECT_TRUE(d->checkoutInProject(me->getId(), 0, true));
    d->beginNewRevision();
    write(d->getContentBlob(), "version two");
    EXPECT_EQ(d->revisionCount(), 1u);
    link(before, t, TaskLink::EndToStart);
    link(t, after, TaskLink::EndToStart);
    return t;
  }
  AccountExtraParamDescr* textDetail(const char* name) {
    const std::uint32_t g = newGroup();  // before the descriptor takes its id
    auto* d = new (storage.get()) AccountExtraParamDescr(g);
    d->setType(AccountExtraParamDescr::ptString);
    d->setName(name);
    return d;
  }

  TaskTreeNode* before = nullptr;
  TaskTreeNode* after = nullptr;
};

TEST_F(TaskOwnership, ANewTaskOwnsItsDocumentsAndPredecessorLinks) {
  const std::uint32_t objects = ownedObjectCount();
  const std::uint32_t files = blobFileCount();
  TaskTreeNode* t = documentedLinkedTask(root, "T");
  storage->commit();
  ASSERT_GT(ownedObjectCount(), objects);
  ASSERT_EQ(blobFileCount(), files + 2);  // the content and the revision's copy

  t->deleteThis();
  storage->commit();
  EXPECT_EQ(ownedObjectCount(), objects);
  EXPECT_EQ(blobFileCount(), files);
  EXPECT_EQ(before->successorCount(), 0u);
  EXPECT_EQ(after->predecessorCount(), 0u);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
}

// Deleting a task's parent deletes it without its own deleteThis: only what
// it owns goes with it.
TEST_F(TaskOwnership, DeletingAProjectLeavesNoLinkOrDocumentOfItsTasks) {
  const std::uint32_t objects = ownedObjectCount();
  const std::uint32_t files = blobFileCount();
  Project* doomed = project("Doomed");
  before = addTask(doomed->taskTreeRoot(), "Before");
  after = addTask(doomed->taskTreeRoot(), "After");
  TaskTreeNode* group = addTask(doomed->taskTreeRoot(), "Group");
  documentedLinkedTask(group, "T");
  storage->commit();
  doomed->removeAllLinks();
  delete doomed;
  storage->commit();
  EXPECT_EQ(ownedObjectCount(), objects);
  EXPECT_EQ(blobFileCount(), files);
  for (std::uint32_t id = 1; id < 5000; ++id)
    if (storage->isAllocated(id)) {
      EXPECT_EQ(dynamic_cast<TaskLink*>(storage->findObject(id)), nullptr) << id;
    }
}

// Tasks stored by a program that made the lists non-owning get them owning
// at the next open.
TEST_F(TaskOwnership, TheUpgradeMakesStoredNonOwningListsOwning) {
  const std::uint32_t objects = ownedObjectCount();
  const std::uint32_t files = blobFileCount();
  TaskTreeNode* t = documentedLinkedTask(root, "T");
  OwnerFlag::clear(TaskLayout::documents(t));
  OwnerFlag::clear(TaskLayout::predecessors(t));
  const std::uint32_t id = t->getId();
  setStoredVersion(storage.get(), "TaskTreeNode", 10);
  reopen();

  t = find<TaskTreeNode>(id);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(TaskLayout::documents(t).isOwner());
  EXPECT_TRUE(TaskLayout::predecessors(t).isOwner());
  EXPECT_FALSE(TaskLayout::successors(t).isOwner());
  EXPECT_EQ(t->documentCount(), 1u);
  before = find<TaskTreeNode>(before->getId());
  after = find<TaskTreeNode>(after->getId());
  t->deleteThis();
  storage->commit();
  EXPECT_EQ(ownedObjectCount(), objects);
  EXPECT_EQ(blobFileCount(), files);
}

TEST_F(TaskOwnership, ACopiedTasksDetailValuesAreItsOwnAndTravelWithItsImage) {
  AccountExtraParamDescr* company = textDetail("Company:");
  TaskTreeNode* t = addTask(root, "T");
  t->detailValues().setValue(company, PolyVar("ACME-ORIGINAL"));

  OdbObject::DuplicateParams params;
  params.clearFlags();
  params.sharedClasses.insert(TaskStateModel::classDescriptor.classId());
  params.sharedClasses.insert(AccountExtraParamDescr::classDescriptor.classId());
  // Pasted as the current account's own.
  reinterpret_cast<DuplicateOptions*>(params.options)->instantiate = 1;
  auto* copy = dynamic_cast<TaskTreeNode*>(t->duplicateObjectSet(params));
  ASSERT_NE(copy, nullptr);
  root->addSubNode(copy);
  EXPECT_EQ(text(copy->detailValues().getValue(company).toString()), "ACME-ORIGINAL");
  copy->detailValues().setValue(company, PolyVar("ACME-COPY"));
  EXPECT_EQ(text(t->detailValues().getValue(company).toString()), "ACME-ORIGINAL");
  EXPECT_EQ(text(copy->detailValues().getValue(company).toString()), "ACME-COPY");

  // The value goes out with the task's image and a master storage (the
  // server's role) reads it into a block of its own.
  Collector out;
  Vexil::Odb::writeObject(out, copy, false);
  {
    Vexil::Testing::TempDir peerDir{"taskpeer"};
    OdbStorage peer(Vexil::String::String(peerDir.path("store").c_str()), 20000000, false, 8);
    ASSERT_TRUE(peer.open());
    Replayer in(out.bytes);
    bool isNew = false;
    auto* received = dynamic_cast<TaskTreeNode*>(Vexil::Odb::readObject(in, &peer, isNew, false));
    ASSERT_NE(received, nullptr);
    EXPECT_TRUE(isNew);
    ASSERT_EQ(received->detailValues().size(), 1u);
    EXPECT_EQ(text(received->detailValues().at(0).text), "ACME-COPY");
    EXPECT_NE(received->detailValues().at(0).descriptor.getId(), 0u);
    peer.commit();
    peer.close();
  }

  // Deleting the copy frees its block only.
  const std::uint32_t id = t->getId(), companyId = company->getId();
  copy->deleteThis();
  storage->commit();
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  reopen();
  EXPECT_EQ(text(find<TaskTreeNode>(id)->detailValues().getValue(find<AccountExtraParamDescr>(companyId)).toString()), "ACME-ORIGINAL");
}

}  // namespace
