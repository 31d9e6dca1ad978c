// Mutable synchronised blobs: a plain blob in its own synchronised object,
// owned through an owning pointer, copied whole and deleted with its owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Database/Tests/Support/ModelStorage.h"
#include "DatabaseBase.h"
#include "_OdbBlob.h"
#include "_OdbObjPtr.h"
#include "_OdbObjectSet.h"

namespace fs = std::filesystem;
using Vexil::Odb::OdbBlob;
using Vexil::Odb::OdbBlobStream;
using Vexil::Odb::OdbObject;

namespace {

#pragma pack(push, 1)
// A document-like owner of one content object.
class ContentOwner : public MutableSyncObject {
  // ContentOwner adds one owning pointer to a synchronised object, so the tests can watch what
  // copying and deleting an owner do to the content object and to the blob inside it.
  ODB_DECLARE_CLASS(ContentOwner)

public:
  explicit ContentOwner(std::uint32_t g) : MutableSyncObject(g) {}
  // The tag is handed to fContent as well as to the base; otherwise the member's default
  // constructor would run here.
  explicit ContentOwner(Vexil::Odb::OdbVtblTag tag) : MutableSyncObject(tag), fContent(tag) {}
  void copyFrom(OdbObject* source) override {
    MutableSyncObject::copyFrom(source);
    // The cast is unchecked, so the source must be a ContentOwner. The copy test shows that a
    // duplicate ends up with a content object of its own, not a shared one.
    fContent = static_cast<ContentOwner*>(source)->fContent;
  }
  void copyTo(OdbObject* destination) override {
    MutableSyncObject::copyTo(destination);
    static_cast<ContentOwner*>(destination)->fContent = fContent;
  }
  Vexil::Odb::OdbObjPtr<MutableSyncBlob, 1> fContent;
};
#pragma pack(pop)

ODB_REGISTER_CLASS_NAMED(ContentOwner, "MutableBlobTestOwner", "MutableSyncObject", 0)

std::vector<char> contentOf(const OdbBlob& blob) {
  OdbBlobStream in(blob);
  std::vector<char> bytes(blob.getSize());
  // An empty blob skips the read, since data() of an empty vector may be null.
  if (!bytes.empty()) in.readExact(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

class MutableBlob : public ::testing::Test {
protected:
  // Owner and content are created in the same group, and the text is written through a stream on
  // the content's blob. Nothing is committed here, so a test that looks at blob files has to
  // commit first.
  ContentOwner* ownerWith(const std::string& text) {
    auto* owner = new (storage.get()) ContentOwner(group);
    owner->fContent = new (storage.get()) MutableSyncBlob(group);
    OdbBlobStream out(owner->fContent->getBlob());
    out.writeExact(text.data(), unsigned(text.size()));
    return owner;
  }

  ModelTest::ModelStorage storage;
  // The initialiser calls storage, so storage must stay declared above this member.
  std::uint32_t group = storage.newGroup();
};

TEST_F(MutableBlob, ACopiedOwnerGetsItsOwnContentWithTheSameBytes) {
  const std::string text(5000, 'q');
  ContentOwner* owner = ownerWith(text);
  EXPECT_EQ(owner->fContent->groupId(), group);
  OdbObject::DuplicateParams params;
  auto* copy = static_cast<ContentOwner*>(owner->duplicateObjectSet(params));
  ASSERT_NE(copy, nullptr);
  MutableSyncBlob* content = copy->fContent;
  ASSERT_NE(content, nullptr);
  EXPECT_NE(content, owner->fContent.get());
  EXPECT_NE(content->getBlob().getId(), owner->fContent->getBlob().getId());
  EXPECT_EQ(contentOf(content->getBlob()), std::vector<char>(text.begin(), text.end()));
  // The ids already differ before the commit; the file names are compared only after it.
  storage->commit();
  EXPECT_NE(content->getBlob().getFileName(), owner->fContent->getBlob().getFileName());
}

TEST_F(MutableBlob, DeletingTheOwnerRemovesTheBlobFile) {
  ContentOwner* owner = ownerWith("content");
  storage->commit();
  // The id and file name are taken while the owner exists, because the content goes with it and
  // cannot be asked afterwards.
  const std::uint32_t contentId = owner->fContent->getId();
  const std::string file = owner->fContent->getBlob().getFileName().c_str();
  ASSERT_TRUE(fs::exists(file));
  delete owner;
  storage->commit();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(storage->checkId(contentId), Vexil::Odb::OdbStorage::isAllocatedId);
}

}  // namespace
