// The server build of the synchronised classes keeps the client's image
// sizes and offsets: objects travel between the two builds as raw images.
#include <gtest/gtest.h>

#include "_SyncClientCache.h"
#include "_SyncMembers.h"
#include "_SyncModifiedSet.h"
#include "_SyncObject.h"

using namespace Vexil::Sync;

#ifndef VEXIL_SERVER_BUILD
#error "this folder tests the server build"
#endif

// Offsets count from the start of the tail, not of the object: with the tail at wire byte 20,
// offset 0 and size 8 give bytes 20 to 27. A shifted or resized field stops the build.
static_assert(offsetof(SyncObjectTail, lastModified) == 0 && sizeof(SyncObjectTail::lastModified) == 8,
              "lastModified fills wire bytes 20-27");
static_assert(offsetof(SyncGroupIdTail, objectGroupId) == 0);

TEST(ServerLayout, RegisteredSizesAreTheImageSizes) {
  // The sizes come from the registered descriptors; 45 and 70 leave no room for padding to a
  // four-byte boundary.
  EXPECT_EQ(SyncObject::classDescriptor.size, 32u);
  EXPECT_EQ(SyncGroupId::classDescriptor.size, 36u);
  EXPECT_EQ(SyncObjPtrVectorBase::classDescriptor.size, 45u);
  EXPECT_EQ(ObjectGroupChain::classDescriptor.size, 36u);
  EXPECT_EQ(ClientCache::classDescriptor.size, 70u);
  EXPECT_EQ(ClientTransactionModifiedSet::classDescriptor.size, 24u);
  EXPECT_EQ(ClientTransactionModifiedElem::classDescriptor.size, 20u);
}

TEST(ServerLayout, VersionsOrdersAndParents) {
  EXPECT_EQ(SyncObject::classDescriptor.classVersion, 2u);
  // Parent names are C strings, so the text is compared, not the pointers.
  EXPECT_STREQ(SyncObject::classDescriptor.parentName, "OdbObject");
  EXPECT_EQ(SyncGroupId::classDescriptor.classVersion, 2u);
  EXPECT_EQ(SyncGroupId::classDescriptor.postUpgradeOrder, 98);
  // Equality, not a bit test: an additional flag fails here too.
  EXPECT_EQ(SyncGroupId::classDescriptor.flags, Vexil::Odb::OdbClassDescriptor::kReplacesAncestorHooks);
  EXPECT_STREQ(SyncObjPtrVectorBase::classDescriptor.parentName, "SyncObject");
  EXPECT_EQ(ClientCache::classDescriptor.classVersion, 1u);
}
