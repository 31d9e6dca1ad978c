// The client build's image layout of the synchronised classes.
#include <gtest/gtest.h>

#include "_SyncClientCache.h"
#include "_SyncMembers.h"
#include "_SyncModifiedSet.h"
#include "_SyncObject.h"

using namespace Vexil::Sync;

// The tail offsets are checked at compile time, so a moved field stops the build. The descriptor
// sizes are compared when the test runs.
static_assert(offsetof(SyncObjectTail, modificationElem) == 0 && offsetof(SyncObjectTail, baseStampLow) == 4);
static_assert(offsetof(SyncGroupIdTail, chainId) == 0);

TEST(Layout, RegisteredSizesAreTheImageSizes) {
  EXPECT_EQ(SyncObject::classDescriptor.size, 32u);
  EXPECT_EQ(SyncGroupId::classDescriptor.size, 36u);
  // 45 is odd, which no sizeof with an alignment above one can be, so padding in this class would
  // break the match.
  EXPECT_EQ(SyncObjPtrVectorBase::classDescriptor.size, 45u);
  EXPECT_EQ(ObjectGroupChain::classDescriptor.size, 36u);
  EXPECT_EQ(ClientCache::classDescriptor.size, 70u);
  EXPECT_EQ(ClientTransactionModifiedSet::classDescriptor.size, 24u);
  EXPECT_EQ(ClientTransactionModifiedElem::classDescriptor.size, 20u);
  EXPECT_EQ(SyncGroupId::classDescriptor.postUpgradeOrder, 98);
}
