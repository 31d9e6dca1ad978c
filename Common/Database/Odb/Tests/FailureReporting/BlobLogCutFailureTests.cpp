// A commit with blob changes whose data commit went through and whose blob
// log then could not be emptied: the commit stands, so it is reported as
// committed, and the storage takes no more commits or blob changes until it
// is reopened. The reopened storage holds the new value and the new blob.
#include <gtest/gtest.h>

#include "../Blob/BlobTestSupport.h"
#include "_OdbTransaction.h"

namespace blob_log_cut_failure {

using namespace BlobTest;

class BlobLogCutFailure : public BlobStorageTest {
protected:
  void TearDown() override { OdbThreadTransaction::setFailLogCut(false); }
};

TEST_F(BlobLogCutFailure, TheCommitIsReportedCommittedAndStands) {
  const auto oldBytes = pattern(5000, 1), newBytes = pattern(7000, 2);
  BlobHolder* item = holder();
  item->fValue = 1;
  writeAt(item->fBlob, 0, oldBytes);
  ASSERT_EQ(storage->commit(), 1);
  const std::uint32_t id = item->getId();

  item->fValue = 2;
  writeAt(item->fBlob, 0, newBytes);
  OdbThreadTransaction::setFailLogCut(true);
  EXPECT_EQ(storage->commit(), 1);
  OdbThreadTransaction::setFailLogCut(false);

  storage->close();
  storage.reset();
  openStorage();  // the full check, blob checks included
  auto* reopened = static_cast<BlobHolder*>(storage->getObject(id));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->fValue, 2u);
  EXPECT_EQ(contentOf(reopened->fBlob), newBytes);
  EXPECT_EQ(manager().checkBlobsIntegrity(false, true), 0);
}

}  // namespace blob_log_cut_failure
