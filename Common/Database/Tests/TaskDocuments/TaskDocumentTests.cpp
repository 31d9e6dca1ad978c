// Task documents: a new document's parts, one revision per check-out with
// the content from before the change, a template's content copied exactly,
// the content dropped for a refetch only when the server has it, regrouping
// and the upgrade of a version-0 document.
#include <gtest/gtest.h>

#include <vector>

#include "DbTaskDocument.h"
#include "Tests/Support/TaskTestSupport.h"
#include "_OdbBlob.h"
#include "_assert.h"

using namespace TaskTest;
using Vexil::Odb::OdbBlob;
using Vexil::Odb::OdbBlobStream;

// Hands out references to the stored fields themselves, where the public accessors give only the
// objects behind them. The upgrade test needs this to bring a document back to its version-0
// state.
struct TaskDocumentLayout {
  static Vexil::Odb::OdbObjPtr<TaskDocumentExtra, 1>& extra(TaskDocument* d) { return d->fExtra; }
  static Vexil::Odb::OdbObjPtrVectorBase& revisions(TaskDocument* d) { return d->fRevisions; }
};

namespace {

// Reaches the vector's fOwner by naming it through a derived class, which C++ permits for a
// protected member. The resulting member pointer works on any base object, so no real OwnerFlag is
// ever created.
struct OwnerFlag : Vexil::Odb::OdbObjPtrVectorBase {
  static void clear(Vexil::Odb::OdbObjPtrVectorBase& v) {
    static constexpr std::uint8_t Vexil::Odb::OdbObjPtrVectorBase::*owner = &OwnerFlag::fOwner;
    v.*owner = 0;
  }
};

std::string contentOf(const OdbBlob& blob) {
  OdbBlobStream in(blob);
  std::string bytes(blob.getSize(), '\0');
  // An empty blob is not read at all and gives an empty string.
  if (!bytes.empty()) in.readExact(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

void write(OdbBlob& blob, const std::string& text) {
  OdbBlobStream out(blob);
  // Cuts the old content first; otherwise writing "local" over a longer text would leave its tail
  // behind.
  out.setSize(0);
  out.writeExact(text.data(), unsigned(text.size()));
}

// Records the ids the storage could not find (what the client would fetch).
class FetchRecorder : public Vexil::Odb::OdbErrorHandler {
public:
  int onOdbError(OdbStorage*, int code, const char*, void* param) override {
    // The parameter is cast only for this code, because only then is it known to point to an
    // OdbIllegalIdInfo.
    if (code == Vexil::Odb::ODB_ERR_ILLEGAL_ID) asked.push_back(static_cast<Vexil::Odb::OdbIllegalIdInfo*>(param)->id);
    // Answers null for every error, so a lookup that fails hands null to its caller and the test
    // can watch what the model does next.
    return Vexil::Odb::ODB_ANSWER_NULL;
  }
  std::vector<std::uint32_t> asked;
};

// Each test starts with one project and one task "T", checked out by alice. document() also adds
// the new document to the task, as the model's callers do.
class TaskDocumentTest : public TaskStoreTest {
protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    p = project("P");
    t = addTask(p->taskTreeRoot(), "T");
  }
  TaskDocument* document(const char* name = "Brief") {
    auto* d = new (storage.get()) TaskDocument(t, name, "Text", "brief.txt", 0);
    t->addDocument(d);
    return d;
  }
  Project* p = nullptr;
  TaskTreeNode* t = nullptr;
};

// The document and its extra share the task's group, while the content has another one.
// revisionBegun is already true for a new document, and this is what turns beginNewRevision into a
// no-op here.
TEST_F(TaskDocumentTest, ANewDocumentHasItsContentInAGroupOfItsOwnAndNoRevision) {
  TaskDocument* d = document();
  EXPECT_EQ(d->groupId(), t->groupId());
  EXPECT_EQ(d->task(), t);
  EXPECT_EQ(d->revisionCount(), 0u);
  EXPECT_TRUE(d->revisionBegun());
  EXPECT_EQ(d->stateIndex(), 0u);
  EXPECT_EQ(d->typeName(), "Text");
  EXPECT_EQ(d->fileName(), "brief.txt");
  EXPECT_FALSE(d->isFileDocument());
  EXPECT_EQ(d->description(), "");
  ASSERT_NE(d->contentObject(), nullptr);
  EXPECT_NE(d->contentObject()->groupId(), d->groupId());
  EXPECT_NE(d->contentObject()->groupId(), 0u);
  ASSERT_NE(d->extra(), nullptr);
  EXPECT_EQ(d->extra()->groupId(), d->groupId());
  EXPECT_EQ(d->getProject(), p);
  // A new document records no revision until it is checked out again.
  d->beginNewRevision();
  EXPECT_EQ(d->revisionCount(), 0u);
}

TEST_F(TaskDocumentTest, EachCheckOutRecordsOneRevisionWithTheContentBeforeTheChange) {
  TaskDocument* d = document();
  write(d->getContentBlob(), "version one");
  ASSERT_TRUE(d->checkin(false));
  // The new check-out clears the revision mark, so the next beginNewRevision takes a copy.
  ASSERT_TRUE(d->checkoutInProject(me->getId(), 0, true));
  EXPECT_FALSE(d->revisionBegun());
  const GDateTime before = GDateTime::now();
  // Copies "version one" before the write replaces it. The second call below finds the mark set
  // and adds nothing, so the text between the two writes is not kept.
  d->beginNewRevision();
  write(d->getContentBlob(), "version two");
  d->beginNewRevision();
  write(d->getContentBlob(), "version two, longer");
  ASSERT_EQ(d->revisionCount(), 1u);
  DocRevision* r = d->revision(0);
  EXPECT_EQ(contentOf(r->content()->getBlob()), "version one");
  EXPECT_EQ(r->author(), "alice");
  EXPECT_EQ(r->comment(), "");
  // The date is checked against a time taken before the call and one taken now, as the exact
  // moment is unknown.
  EXPECT_GE(r->date(), before);
  EXPECT_LE(r->date(), GDateTime::now());
  EXPECT_EQ(r->document(), d);
  EXPECT_EQ(r->content()->groupId(), d->contentObject()->groupId());

  // Kept checked out: no log entry, yet the next change starts a revision.
  const std::size_t logged = people.logs.size();
  ASSERT_TRUE(d->checkin(true));
  EXPECT_EQ(people.logs.size(), logged);
  // A real check-in followed by a check-out starts the next cycle, and this pair is what produces
  // the two log texts looked for below.
  ASSERT_TRUE(d->checkin(false));
  ASSERT_TRUE(d->checkoutInProject(me->getId(), 0, true));
  d->beginNewRevision();
  ASSERT_EQ(d->revisionCount(), 2u);
  // Revision 1 holds the last text of the previous check-out, not the "version two" written in
  // between.
  EXPECT_EQ(contentOf(d->revision(1)->content()->getBlob()), "version two, longer");
  const auto texts = people.logTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "alice checked in document Brief"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "alice checked out document Brief"), texts.end());
  // Each change raises 4098 through the tree's root.
  bool named = false;
  // One matching event is enough; others with the same code come from the project and the task.
  for (const RaisedEvent& e : script.of(TaskTreeNode::kEventModified)) named |= std::uint32_t(e.arg1) == d->getId();
  EXPECT_TRUE(named);
}

TEST_F(TaskDocumentTest, ATemplatesContentIsCopiedExactlyInBlocksOf1024Bytes) {
  std::string bytes(2500, '\0');
  // The bytes run through all values, zero included (i = 219 gives 1536, which is 0 in a byte), so
  // a copy that treated the content as text would stop early.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + 3);
  std::size_t position = 0;
  std::vector<int> reads;
  DocTemplateSource source;
  source.typeName = "Report";
  source.fileName = "report.odt";
  source.isFile = 1;
  source.size = std::uint32_t(bytes.size());
  source.read = [&](void* buffer, int count) {
    // Returns what is left when that is less than asked: after two blocks 2500 - 2048 = 452.
    const int n = int(std::min<std::size_t>(std::size_t(count), bytes.size() - position));
    std::memcpy(buffer, bytes.data() + position, std::size_t(n));
    position += std::size_t(n);
    reads.push_back(n);
    return n;
  };
  auto* d = new (storage.get()) TaskDocument(t, "From template", source);
  t->addDocument(d);
  // Exactly three reads: the copy ends at source.size and does not ask once more to find the end.
  EXPECT_EQ(reads, (std::vector<int>{1024, 1024, 452}));
  EXPECT_EQ(contentOf(d->getContentBlob()), bytes);
  EXPECT_EQ(d->typeName(), "Report");
  EXPECT_EQ(d->fileName(), "report.odt");
  EXPECT_TRUE(d->isFileDocument());
}

TEST_F(TaskDocumentTest, OnlyANonHolderDropsAServerContentSharingTheDocumentsGroup) {
  TaskDocument* d = document();
  write(d->getContentBlob(), "local");
  MutableSyncBlob* content = d->contentObject();
  const std::uint32_t contentId = content->getId();
  // Puts the content into the document's group, the condition under which it may be dropped at
  // all; a new document keeps them apart.
  content->setGroupId(d->groupId());
  FetchRecorder fetch;
  storage->setErrorHandler(&fetch);

  // The holder reads its own content.
  EXPECT_EQ(contentOf(d->getContentBlob()), "local");
  // Another account: a content never sent stays (it is the only copy).
  FakeAccount* bob = account("bob");
  logIn(bob->getId());
  EXPECT_EQ(contentOf(d->getContentBlob()), "local");
  EXPECT_TRUE(storage->isAllocated(contentId));
  EXPECT_TRUE(fetch.asked.empty());

  // Sent before: the local copy goes and the server's is asked for.
  storage->assignMaster(contentId, 0x08000100);
  // The local copy is deleted, the lookup then gets null from the recorder, and the model's
  // assertion throws.
  EXPECT_THROW(d->getContentBlob(), Vexil::Debug::ExAssertFailed);
  EXPECT_FALSE(storage->isAllocated(contentId));
  EXPECT_EQ(fetch.asked, std::vector<std::uint32_t>{contentId});
  // The recorder is a local object, so the storage must let go of it before the test returns.
  storage->setErrorHandler(nullptr);
  logIn(me->getId());
}

TEST_F(TaskDocumentTest, RegroupingTwiceChangesNothingTheSecondTime) {
  TaskDocument* d = document();
  MutableSyncBlob* content = d->contentObject();
  content->setGroupId(d->groupId());
  // The first call moves the content out of the document's group. The second must see that it
  // already has another one; if not, each call would give it a new group.
  d->regroupContent();
  const std::uint32_t group = content->groupId();
  EXPECT_NE(group, d->groupId());
  d->regroupContent();
  EXPECT_EQ(content->groupId(), group);
}

TEST_F(TaskDocumentTest, AVersion0DocumentGetsOwningRevisionsAnExtraAndLosesItsLocalContent) {
  TaskDocument* kept = document("Kept");
  TaskDocument* old = document("Old");
  for (TaskDocument* d : {kept, old}) {
    // Takes away what version 0 did not have: the owner flag and the extra object. The extra is
    // deleted before its id is cleared, because extra() finds it through that id.
    OwnerFlag::clear(TaskDocumentLayout::revisions(d));
    delete d->extra();
    TaskDocumentLayout::extra(d).setId(0);
  }
  storage->assignMaster(old->getId(), 0x08000200);
  // `Old` is held by another account; `Kept` is local only.
  FakeAccount* bob = account("bob");
  logIn(bob->getId());
  const std::uint32_t keptId = kept->getId(), oldId = old->getId();
  const std::uint32_t keptContent = kept->contentId(), oldContent = old->contentId();
  // The login above comes first because the conversion runs inside this reopen and depends on the
  // current account.
  setStoredVersion(storage.get(), "TaskDocument", 0);
  reopen();

  kept = find<TaskDocument>(keptId);
  old = find<TaskDocument>(oldId);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(old, nullptr);
  for (TaskDocument* d : {kept, old}) {
    EXPECT_TRUE(TaskDocumentLayout::revisions(d).isOwner());
    ASSERT_NE(d->extra(), nullptr);
    EXPECT_EQ(d->extra()->groupId(), d->groupId());
  }
  EXPECT_TRUE(storage->isAllocated(keptContent));
  EXPECT_FALSE(storage->isAllocated(oldContent));
  // Only the content object is gone; the document keeps its id, so the content can still be asked
  // for again. The other document keeps its content, which exists nowhere else.
  EXPECT_EQ(old->contentId(), oldContent);
  logIn(me->getId());
}

}  // namespace
