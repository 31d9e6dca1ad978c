// Helpers of the blob tests: a persistent class with a blob member, a storage
// per test in a private folder, and readers of blob files and the blob log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../Storage/StorageTestSupport.h"
#include "_OdbBlob.h"
#include "_OdbBlobLog.h"
#include "_OdbBlobManager.h"
#include "_OdbStorageImp.h"
#include "_OdbThreadAtStorage.h"

namespace Vexil::Testing {
class RecordingTracer;
}

namespace BlobTest {

using namespace StorageTest;

#pragma pack(push, 1)
class BlobHolder : public OdbObject {
  ODB_DECLARE_CLASS(BlobHolder)

public:
  BlobHolder() = default;
  explicit BlobHolder(OdbVtblTag tag) : OdbObject(tag), fBlob(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t fValue = 0;
  OdbBlob fBlob;
};
#pragma pack(pop)

// Bytes 0..n-1 of a recognisable pattern.
std::vector<char> pattern(std::size_t n, unsigned seed);
// Writes `bytes` at `pos` through a blob stream.
void writeAt(OdbBlob& blob, std::uint32_t pos, const std::vector<char>& bytes);
// The whole blob through a read-only stream.
std::vector<char> contentOf(const OdbBlob& blob);
std::vector<char> fileBytes(const std::string& path);

// One record of a blob log as a test reads it.
struct LogRecord {
  OdbBlobLogRecordHeader header;
  std::vector<char> data;
};
std::vector<LogRecord> readLog(const std::string& path);

// A storage in a private folder, open for the test's lifetime.
class BlobStorageTest : public ::testing::Test {
protected:
  void SetUp() override { openStorage(); }
  void openStorage() {
    storage = std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage->open());
  }
  void reopen() {
    ASSERT_EQ(storage->close(), 1);
    storage.reset();
    openStorage();
  }
  OdbBlobManager& manager() { return *storage->imp()->blobManager(); }
  std::string logPath() const { return dir.file("BLOBS/LOG/BLOB.LOG"); }
  BlobHolder* holder() { return new (storage.get()) BlobHolder; }
  OdbThreadAtStorage& tas() { return *storage->threadAtStorage(); }

  TempDir dir;
  std::unique_ptr<OdbStorage> storage;
};

}  // namespace BlobTest
