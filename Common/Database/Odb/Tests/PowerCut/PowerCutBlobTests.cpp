// Blob files are written without a sync each: what a power cut leaves of
// them once a commit returned is what that commit wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../Storage/StorageTestSupport.h"
#include "DurableState.h"
#include "_OdbBlob.h"
#include "_OdbStorageImp.h"

namespace power_cut_blob_tests {

using namespace StorageTest;
using namespace PowerCutTest;
namespace fs = std::filesystem;

#pragma pack(push, 1)
class BlobItem : public OdbObject {
  ODB_DECLARE_CLASS(BlobItem)

public:
  BlobItem() = default;
  explicit BlobItem(OdbVtblTag tag) : OdbObject(tag), fBlob(tag) {}
  void copyFrom(OdbObject* source) override {
    OdbObject::copyFrom(source);
    fBlob = static_cast<BlobItem*>(source)->fBlob;
  }
  void copyTo(OdbObject* destination) override {
    OdbObject::copyTo(destination);
    static_cast<BlobItem*>(destination)->fBlob = fBlob;
  }

  OdbBlob fBlob;
};
#pragma pack(pop)

ODB_REGISTER_CLASS(BlobItem, OdbObject, 1)

namespace {

std::vector<char> bytesOf(std::size_t n, unsigned seed) {
  std::vector<char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = char((i * 11 + seed * 29) & 0xFF);
  return bytes;
}

void writeAt(OdbBlob& blob, std::uint32_t pos, const std::vector<char>& bytes) {
  OdbBlobStream stream(blob);
  stream.seek(int(pos), 0);
  stream.writeExact(bytes.data(), unsigned(bytes.size()));
}

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Syncs are recorded while it lives.
struct Recording {
  Recording(const TempDir& dir, const TempDir& shadow) { recordSyncs(dir.path(), shadow.path()); }
  ~Recording() { stopRecording(); }
};

// A storage whose syncs are recorded, with two blobs committed: one of two
// pages and one shorter than a page.
class PowerCutBlobs : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(storage.open());
    kept = new (&storage) BlobItem;
    grown = new (&storage) BlobItem;
    writeAt(kept->fBlob, 0, keptBytes);
    writeAt(grown->fBlob, 0, grownBytes);
    ASSERT_EQ(storage.commit(), 1);
  }
  // The file as its last sync left it.
  std::string syncedCopyOf(const std::string& file) const {
    return (fs::path(shadow.path()) / fs::relative(file, dir.path())).string();
  }

  TempDir dir, shadow;
  Recording recording{dir, shadow};
  OdbStorage storage{dir.storagePath(), kMaxSize, true, kLockBudget};
  const std::vector<char> keptBytes = bytesOf(9000, 1), grownBytes = bytesOf(100, 2);
  BlobItem* kept = nullptr;
  BlobItem* grown = nullptr;
};

// A new blob, a change inside a committed one and a change that grows one:
// each file, as its last sync left it, holds what the commit wrote.
TEST_F(PowerCutBlobs, ACommitThatReturnedLeavesEveryBlobFileItChangedDurable) {
  auto* fresh = new (&storage) BlobItem;
  writeAt(fresh->fBlob, 0, bytesOf(5000, 3));
  writeAt(kept->fBlob, 4500, bytesOf(300, 4));
  writeAt(grown->fBlob, 100, bytesOf(7000, 5));
  ASSERT_EQ(storage.commit(), 1);

  for (const BlobItem* item : {kept, grown, fresh}) {
    const std::string file = item->fBlob.getFileName().c_str();
    const std::string synced = syncedCopyOf(file);
    ASSERT_TRUE(fs::exists(synced)) << file << " was never synced";
    EXPECT_EQ(fileBytes(synced), fileBytes(file)) << file;
  }
}

// The changes reached the disk before the rollback (as the kernel may write
// them back at any time): once the rollback returned, the disk holds the
// restored files again.
TEST_F(PowerCutBlobs, ARollbackThatReturnedLeavesTheFilesItRestoredDurable) {
  writeAt(kept->fBlob, 4500, bytesOf(300, 8));
  writeAt(grown->fBlob, 100, bytesOf(7000, 9));
  std::vector<std::string> files;
  for (const BlobItem* item : {kept, grown}) {
    files.push_back(item->fBlob.getFileName().c_str());
    const int fd = ::open(files.back().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fdatasync(fd), 0);
    ::close(fd);
  }
  storage.rollback();

  const std::vector<std::vector<char>> restored{keptBytes, grownBytes};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(fileBytes(files[i]), restored[i]) << files[i];
    EXPECT_EQ(fileBytes(syncedCopyOf(files[i])), restored[i]) << files[i];
  }
}

}  // namespace power_cut_blob_tests
