// A commit with blob changes that fails once its page log write began: the
// caller rolls back, as the client's transaction manager does, then the
// storage is closed and opened. A commit that passed its commit point
// stands with its blobs; one whose log write failed is undone with them.
#include <gtest/gtest.h>

#include <filesystem>

#include "BlobTestSupport.h"
#include "_OdbStorageLog.h"
#include "_OdbTransaction.h"

using namespace BlobTest;
namespace fs = std::filesystem;

namespace {

struct Failure {
  const char* name;
  bool afterCommitPoint;  // the log holds the commit when the step fails
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class BlobCommitFailure : public BlobStorageTest, public ::testing::WithParamInterface<Failure> {
protected:
  void TearDown() override {
    MapFile::setFailAfterPageWrites(-1);
    OdbPageLog::setFailAfterLogWrites(-1);
  }
};

TEST_P(BlobCommitFailure, TheCallersRollbackTakesNothingBackOfACommitThatPassedItsCommitPoint) {
  const auto oldBytes = pattern(6000, 1), newBytes = pattern(9000, 2), createdBytes = pattern(100, 3);
  BlobHolder* changed = holder();
  writeAt(changed->fBlob, 0, oldBytes);
  storage->commit();
  const std::uint32_t changedId = changed->getId();
  writeAt(changed->fBlob, 0, newBytes);
  BlobHolder* created = holder();
  writeAt(created->fBlob, 0, createdBytes);
  const std::uint32_t createdId = created->getId();
  const std::string createdFile = created->fBlob.getFileName().c_str();

  if (GetParam().afterCommitPoint)
    MapFile::setFailAfterPageWrites(0);
  else
    OdbPageLog::setFailAfterLogWrites(0);
  EXPECT_THROW(storage->commit(), OdbExceptionBase);
  MapFile::setFailAfterPageWrites(-1);
  OdbPageLog::setFailAfterLogWrites(-1);
  storage->rollback();
  // Until the next open settles that commit, no blob changes.
  EXPECT_THROW(writeAt(changed->fBlob, 0, pattern(10, 4)), OdbStorageBrokenError);
  EXPECT_THROW(storage->commit(), OdbStorageBrokenError);
  storage->close();
  storage.reset();

  openStorage();  // the full check, blob checks included
  ASSERT_TRUE(storage->isOpen());
  auto* reopened = static_cast<BlobHolder*>(storage->getObject(changedId));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(contentOf(reopened->fBlob), GetParam().afterCommitPoint ? newBytes : oldBytes);
  if (GetParam().afterCommitPoint) {
    auto* again = static_cast<BlobHolder*>(storage->getObject(createdId));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(contentOf(again->fBlob), createdBytes);
  } else {
    EXPECT_NE(storage->checkId(createdId), OdbStorage::isAllocatedId);
    EXPECT_FALSE(fs::exists(createdFile));
  }
  EXPECT_EQ(manager().checkBlobsIntegrity(false, true), 0);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
}

INSTANTIATE_TEST_SUITE_P(Steps, BlobCommitFailure,
                         ::testing::Values(Failure{"PageWriteAfterTheLogSync", true},
                                           Failure{"LogWrite", false}),
                         [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
