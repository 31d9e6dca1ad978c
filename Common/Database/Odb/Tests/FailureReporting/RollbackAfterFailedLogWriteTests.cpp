// A commit whose log write failed is rolled back by its caller. The rollback
// takes back only the before-images this transaction wrote: not what lies
// behind them where the failed write was to go (zeros the log grew by, the
// records a reused log still holds from before its checkpoint).
#include <gtest/gtest.h>

#include <cstring>

#include "../Storage/PageLogFiles.h"
#include "_OdbException.h"

namespace rollback_after_failed_log_write {

using namespace Vexil::Odb;
using namespace page_log_files;

class RollbackAfterFailedLogWrite : public PageLogTest {};

// The log grew by zeros for the commit it could not write: a page of zeros
// read as a record is data page 0.
TEST_F(RollbackAfterFailedLogWrite, PassesOverTheZerosTheLogGrewBy) {
  makeCommitted();
  Files f(fDir, false, OdbPageLog::kDefaultSpillPages, /*batch=*/2);
  f.open();
  std::memset(f.data(1), 'C', kPage);
  std::memset(f.data(3), 'C', kPage);
  std::memset(f.data(5), 'C', kPage);  // the images of 1 and 3 go to the log
  ASSERT_EQ(f.logBytes().size(), kHeader + 2 * kRecord);
  OdbPageLog::setFailAfterLogWrites(0);
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  OdbPageLog::setFailAfterLogWrites(-1);
  ASSERT_GT(f.logBytes().size(), kHeader + 3 * kRecord);  // grown

  ASSERT_TRUE(f.log->rollbackStorage());
  EXPECT_EQ(std::memcmp(f.data(0), fData.data(), fData.size()), 0);
}

// After a checkpoint the log is written again from its start: behind the
// new records lie images of an earlier transaction, of the same round.
TEST_F(RollbackAfterFailedLogWrite, PassesOverTheImagesAReusedLogStillHolds) {
  makeCommitted();
  Files f(fDir, false, OdbPageLog::kDefaultSpillPages, /*batch=*/2);
  f.open();
  // The commit below passes the limit by less than its double: the log is
  // kept and written again behind a restart record.
  f.log->setCheckpointBytes(kHeader + 5 * kRecord);
  for (const std::uint32_t page : {4u, 6u, 7u, 2u, 3u}) std::memset(f.data(page), 'T', kPage);
  ASSERT_TRUE(f.log->commitStorage());
  // The restart record, then the images of 6, 7 and 2 as they were before.
  ASSERT_EQ(f.log->logEnd(), kHeader + kRecord);

  std::memset(f.data(1), 'N', kPage);
  std::memset(f.data(5), 'N', kPage);
  std::memset(f.data(0) + 200, 'N', 1);  // the images of 1 and 5 go to the log
  ASSERT_EQ(f.log->logEnd(), kHeader + 3 * kRecord);
  OdbPageLog::setFailAfterLogWrites(0);
  EXPECT_THROW(f.log->commitStorage(), OdbExceptionBase);
  OdbPageLog::setFailAfterLogWrites(-1);

  ASSERT_TRUE(f.log->rollbackStorage());
  for (const std::uint32_t page : {4u, 6u, 7u, 2u, 3u}) EXPECT_EQ(f.data(page)[0], 'T') << "page " << page;
  EXPECT_EQ(f.data(1)[0], fData[kPage]);
  EXPECT_EQ(f.data(5)[0], fData[5 * kPage]);
  EXPECT_EQ(std::memcmp(f.data(0), fData.data(), kPage), 0);
}

}  // namespace rollback_after_failed_log_write
