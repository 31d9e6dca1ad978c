// Converting the blob tree of format-1 storages: the old square of folders
// becomes the cube at open, every blob keeping its id and bytes; a
// conversion interrupted after the folder swap is put back and redone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BlobTestSupport.h"
#include "_OdbBlobUpgrade.h"

using namespace BlobTest;
namespace fs = std::filesystem;

namespace {

// One file of the old layout, as the tests lay it out on disk and later look for it after the
// conversion.
struct OldBlob {
  std::uint32_t folder;  // old folder index
  const char* name;      // file name in it
  std::uint32_t size;
};

// An old tree of width 3: folders (0,0), (1,0) and (1,2).
const std::vector<OldBlob> kOldBlobs = {{0, "AA", 10}, {1, "AA", 5000}, {1, "AC", 0}, {8, "AB", 300}};
// Width 3 gives 3 * 3 = 9 folders with the indices 0 to 8, so the blob in folder 8 sits in the
// last one.
constexpr std::uint32_t kOldWidth = 3;

// Writes each blob as a file below BLOBS and returns how many files each folder got, indexed by
// the old folder index. For kOldBlobs the counts are 1 at index 0, 2 at index 1, 1 at index 8 and
// 0 elsewhere. Every folder index must be below width * width, or the count would be written past
// the vector's end.
std::vector<std::uint8_t> makeOldTree(const std::string& folder, const std::vector<OldBlob>& blobs,
                                      std::uint32_t width) {
  std::vector<std::uint8_t> counts(std::size_t(width) * width, 0);
  for (const OldBlob& b : blobs) {
    std::uint32_t x, y;
    OldBlobScheme::folderCoordinates(b.folder, x, y);
    const std::string dirName = folder + "/BLOBS/" + OldBlobScheme::folderName(x, y).c_str();
    fs::create_directories(dirName);
    std::ofstream out(dirName + "/" + b.name, std::ios::binary);
    // The seed joins folder and file number, so each blob of kOldBlobs has its own pattern: folder
    // 0 AA gives 1, folder 1 AA gives 17. expectConverted computes the same seed again, so both
    // places must change together.
    const auto bytes = pattern(b.size, b.folder * 16 + OldBlobScheme::blobFileNumber(b.name));
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ++counts[b.folder];
  }
  return counts;
}

// The old folder's x and y become the first two coordinates and the file number the third. File AC
// in folder 1, which is (1,0), becomes the id (1,0,3).
OdbBlobId newIdOf(const OldBlob& b) {
  std::uint32_t x, y;
  OldBlobScheme::folderCoordinates(b.folder, x, y);
  return OdbBlobId{std::uint8_t(x), std::uint8_t(y), std::uint8_t(OldBlobScheme::blobFileNumber(b.name))};
}

// Opens the storage with the old map pending, which makes the open run the conversion. The map
// holds only a pointer into counts, so the vector must stay alive until open returns. A refused
// open becomes an exception, so a returned storage is open.
std::unique_ptr<OdbStorage> openWithOldMap(const std::string& folder, const std::vector<std::uint8_t>& counts,
                                           std::uint32_t width) {
  auto storage = std::make_unique<OdbStorage>(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true,
                                              kLockBudget);
  storage->imp()->setPendingBlobSchemeUpgrade(OdbOldBlobMap{width, counts.data()});
  if (!storage->open()) throw std::runtime_error("open failed");
  return storage;
}

// Runs in a child process, which gets only the folder and so counts the blobs again from
// kOldBlobs. The return value 10 is reached only if the open comes back without the crash, and the
// parent then sees the wrong exit code.
int upgradeAndCrash(const std::string& folder, const std::string&) {
  // The parent made the old tree.
  std::vector<std::uint8_t> oldCounts(kOldWidth * kOldWidth, 0);
  for (const OldBlob& b : kOldBlobs) ++oldCounts[b.folder];
  OdbBlobManager::setCrashAfterSwap(true);
  openWithOldMap(folder, oldCounts, kOldWidth);
  return 10;
}
// The registration at start-up lets the re-run binary find the scenario by this name, which must
// match the one given to runChildScenario.
ChildScenarioRegistration upgradeCrashScenario("blob-upgrade-crash", &upgradeAndCrash);

class BlobUpgrade : public ::testing::Test {
protected:
  // Leaves a closed storage in the folder. The tests then put an old blob tree beside it, so the
  // conversion meets an existing storage at its next open.
  void SetUp() override {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    ASSERT_EQ(storage.close(), 1);
  }
  void expectConverted(OdbStorage& storage) {
    OdbBlobManager& manager = *storage.imp()->blobManager();
    // File AC has the number 3, which becomes a coordinate one above the old range of 0 to 2, so
    // the cube is one wider than the square.
    EXPECT_EQ(manager.width(), kOldWidth + 1);
    for (const OldBlob& b : kOldBlobs) {
      const OdbBlobId id = newIdOf(b);
      const std::string file = dir.file("BLOBS/" + std::string(OdbBlobManager::relativeBlobPath(id).c_str()));
      EXPECT_EQ(fileBytes(file), pattern(b.size, b.folder * 16 + OldBlobScheme::blobFileNumber(b.name))) << file;
      EXPECT_EQ(manager.getBlobSize(id), b.size);
    }
    // The two AA files have no coordinate above 1 and land on surface 1. The other two have the
    // third coordinates 3 and 2 and so lie further out.
    EXPECT_EQ(manager.surface(1).usedBlobsCount, 2u);  // (0,0,1), (1,0,1)
    EXPECT_EQ(manager.checkBlobsIntegrity(true, true), 0);
    // Both working folders must be gone, also after a conversion that was interrupted and redone.
    EXPECT_FALSE(fs::exists(dir.file("OLDBLOBS")));
    EXPECT_FALSE(fs::exists(dir.file("BLOBTEMP")));
  }

  TempDir dir;
};

TEST_F(BlobUpgrade, TheOldSquareBecomesTheCubeAtOpen) {
  const auto counts = makeOldTree(dir.path(), kOldBlobs, kOldWidth);
  {
    auto storage = openWithOldMap(dir.path(), counts, kOldWidth);
    expectConverted(*storage);
    EXPECT_TRUE(fs::exists(dir.file("BLOBS/AA/AA/AB")));  // the old folder (0,0), file AA
    // The converted blobs are ordinary blobs: new ones take the free cells,
    // the rebuilt chains from the highest free index of a surface down.
    auto* h = new (storage.get()) BlobHolder;
    EXPECT_EQ(h->fBlob.getId(), OdbBlobManager::index2id(6));
    storage->commit();
    EXPECT_EQ(storage->close(), 1);
  }
  // This open has no old map pending, so the blob can only be found through the map the conversion
  // saved.
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(storage.imp()->blobManager()->getBlobSize(OdbBlobId{1, 0, 3}), 0u);
  EXPECT_EQ(storage.close(), 1);
}

TEST_F(BlobUpgrade, AnInterruptedConversionIsPutBackAndRedone) {
  makeOldTree(dir.path(), kOldBlobs, kOldWidth);
  ASSERT_EQ(runChildScenario("blob-upgrade-crash", dir.path()), OdbBlobManager::kCrashExitCode);
  // The child stopped between the swap and the end of the conversion: the old tree is still kept
  // under OLDBLOBS while BLOBS already holds the new layout.
  ASSERT_TRUE(fs::is_directory(dir.file("OLDBLOBS")));
  ASSERT_TRUE(fs::exists(dir.file("BLOBS/AA/AA/AB")));

  // The counts describe the old layout, as in the first attempt, because the conversion starts
  // over from the tree that is put back.
  std::vector<std::uint8_t> counts(kOldWidth * kOldWidth, 0);
  for (const OldBlob& b : kOldBlobs) ++counts[b.folder];
  auto storage = openWithOldMap(dir.path(), counts, kOldWidth);
  expectConverted(*storage);
  EXPECT_EQ(storage->close(), 1);
}

TEST_F(BlobUpgrade, AnUnknownFileStopsTheConversionAndLeavesTheOldTree) {
  // Both names give the file number 0, one for a letter beyond P and the other for a third letter,
  // so neither can be turned into an id.
  for (const char* stray : {"AQ", "ABC"}) {
    SCOPED_TRACE(stray);
    auto counts = makeOldTree(dir.path(), {{0, "AA", 10}}, 1);
    { std::ofstream(dir.file("BLOBS/AA/AA/") + stray); }
    EXPECT_THROW(openWithOldMap(dir.path(), counts, 1), OdbFormatUpgradeError);
    EXPECT_TRUE(fs::exists(dir.file("BLOBS/AA/AA/AA")));
    EXPECT_FALSE(fs::exists(dir.file("OLDBLOBS")));
    // The stray file goes before the next pass, so that each name has to stop the conversion by
    // itself.
    fs::remove(dir.file("BLOBS/AA/AA/") + stray);
  }
}

// Records each error as its code and message and gives back a fixed answer, so one test can try
// both ways the open may fail.
class AnsweringHandler : public OdbErrorHandler {
public:
  explicit AnsweringHandler(int answer) : fAnswer(answer) {}
  int onOdbError(OdbStorage*, int code, const char* message, void*) override {
    heard.push_back(std::to_string(code) + " " + message);
    return fAnswer;
  }
  std::vector<std::string> heard;

private:
  int fAnswer;
};

// The blob log of a transaction that never committed cannot be replayed
// once the blobs moved: the error handler decides between a quiet failed
// open (non-zero) and the upgrade error.
TEST_F(BlobUpgrade, APendingBlobLogStopsTheConversion) {
  const auto counts = makeOldTree(dir.path(), {{0, "AA", 10}}, 1);
  fs::create_directories(dir.file("BLOBS/LOG"));
  { std::ofstream(dir.file("BLOBS/LOG/BLOB.LOG"), std::ios::binary) << "pending"; }
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    AnsweringHandler handler(answer);
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    storage.setErrorHandler(&handler);
    storage.imp()->setPendingBlobSchemeUpgrade(OdbOldBlobMap{1, counts.data()});
    if (answer)
      EXPECT_FALSE(storage.open());
    else
      EXPECT_THROW(storage.open(), OdbFormatUpgradeError);
    EXPECT_FALSE(storage.isOpen());
    // The comparison covers the whole list, so the handler must be asked exactly once in each
    // open.
    EXPECT_EQ(handler.heard, std::vector<std::string>{"8 Application changed! Can't recover database!"});
    storage.setErrorHandler(nullptr);
    // Nothing was converted and nothing stays held.
    EXPECT_TRUE(fs::exists(dir.file("BLOBS/AA/AA/AA")));
    EXPECT_FALSE(fs::exists(dir.file("OLDBLOBS")));
  }
  fs::remove(dir.file("BLOBS/LOG/BLOB.LOG"));
  // With the log gone and no old map pending, the same folder opens normally, which it could not
  // do if a failed open had kept hold of it.
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  EXPECT_TRUE(storage.open());
  EXPECT_EQ(storage.close(), 1);
}

TEST_F(BlobUpgrade, WidthZeroMakesNoBlobMap) {
  // The empty braces make a temporary vector that lives until the call returns. A width of 0 has
  // no folders, so no count is needed, and the new map stays at 0 instead of growing by one.
  auto storage = openWithOldMap(dir.path(), {}, 0);
  EXPECT_EQ(storage->imp()->blobManager()->width(), 0);
  EXPECT_EQ(storage->close(), 1);
}

TEST(OldBlobScheme, FoldersAndNames) {
  // The indices run in shells around the origin. Index 1 starts the first at (1,0), which goes
  // over (1,1) to (0,1), and index 4 starts the next at (2,0).
  const std::pair<std::uint32_t, std::uint32_t> expected[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}};
  for (std::uint32_t i = 0; i < std::size(expected); ++i) {
    std::uint32_t x, y;
    OldBlobScheme::folderCoordinates(i, x, y);
    EXPECT_EQ(std::make_pair(x, y), expected[i]) << i;
  }
  EXPECT_EQ(OldBlobScheme::blobFileNumber("AA"), 1u);
  // Lower case counts as well. With A to P as the digits 0 to 15, bp is 1 * 16 + 15, plus one
  // because numbering starts at 1, which makes 32.
  EXPECT_EQ(OldBlobScheme::blobFileNumber("bp"), 32u);
  EXPECT_EQ(OldBlobScheme::blobFileNumber("AQ"), 0u);
  EXPECT_EQ(OldBlobScheme::blobFileNumber("ABC"), 0u);
  EXPECT_EQ(OldBlobScheme::blobFileNumber("A"), 0u);
}

}  // namespace
