// Limits on what an archive may expand to: each of them (all files
// together, any one file, the number of records) stops an extraction with
// the archive's error, the extraction then leaves nothing behind, and the
// memory it takes does not grow with what the archive claims.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Storage/_lzw.h"
#include "Storage/_vsafile.h"
#include "Tests/Support/CraftedArchive.h"
#include "Tests/Support/TempDir.h"
#include "_streams.h"

using namespace Vexil::Storage;
using Vexil::String::String;
using Vexil::Testing::CraftedArchive;
namespace fs = std::filesystem;

namespace {

using Bytes = CraftedArchive::Bytes;
// Stands for "no limit": a case sets the other limits to this, so that the one under test is what
// stops the extraction.
constexpr uint64_t kAny = UINT64_MAX;
constexpr uint32_t kAnyCount = UINT32_MAX;

// Turns the outcome of `f` into one string to compare. An exception of another type gets a prefix
// and a run without one gives "<no error>", so neither can pass for the expected archive error.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const VsaFileError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not an archive error: ") + e.what();
  }
  return "<no error>";
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lists folders as well as files, relative to `root`. The result is sorted because directory
// iteration has no fixed order. A missing root gives an empty list just as an empty folder does,
// so tests for absence use fs::exists instead.
std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& e : fs::recursive_directory_iterator(root)) found.push_back(fs::relative(e.path(), root).string());
  std::sort(found.begin(), found.end());
  return found;
}

class ArchiveLimits : public ::testing::Test {
protected:
  std::string path(const std::string& rel) const { return dir.path(rel); }
  std::string write(const CraftedArchive& archive, const std::string& name = "a.vsa") const {
    archive.writeTo(path(name));
    return path(name);
  }
  // 1000 bytes, 300000 bytes in three folders down, 10 stored bytes.
  static CraftedArchive threeFiles() {
    // The sizes add up to 1000 + 300000 + 10 = 301010 bytes, which the limits in the tests are
    // built on. The big file exceeds kBlockMax (131072), so it needs at least three blocks.
    CraftedArchive a;
    a.addZeros("small", 1000);
    a.addZeros("dir\\big", 300000);
    a.add("dir\\sub\\last", {CraftedArchive::storedBlock(Bytes(10, 'z'))});
    return a;
  }
  Vexil::Testing::TempDir dir{"vsa_limits"};
};

TEST_F(ArchiveLimits, EachLimitStopsTheExtractionAndLeavesNothing) {
  struct Case {
    const char* what;
    VsaLimits limits;
    std::string error;
  };
  // Limits are listed as all files, one file, records. For "all files", 1000 fits and 1000 +
  // 300000 = 301000 passes 250000. With 301009 the first two files fit, and the last ten stored
  // bytes pass it by one, so stored blocks must be counted too.
  const Case cases[] = {
      {"records", {kAny, kAny, 2}, "The archive holds more than 2 files"},
      {"one file", {kAny, 200000, kAnyCount}, "File dir\\big in the archive is larger than 200000 bytes"},
      {"all files", {250000, kAny, kAnyCount}, "The files in the archive come to more than 250000 bytes"},
      {"a stored block", {301009, kAny, kAnyCount}, "The files in the archive come to more than 301009 bytes"},
      {"a tight limit on one file", {kAny, 9, kAnyCount}, "File small in the archive is larger than 9 bytes"},
  };
  const std::string archive = write(threeFiles());
  for (const Case& c : cases) {
    // A target made by the extraction goes with it, parents included ...
    VsaFile a(String(archive), false);
    EXPECT_EQ(errorOf([&] { a.extractAll(String(path("made/out")), c.limits); }), c.error) << c.what;
    EXPECT_FALSE(fs::exists(path("made"))) << c.what;
    // ... one that was there stays as it was.
    fs::create_directories(path("kept"));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // extraction starts. Later rounds of the loop simply write it again.
    std::ofstream(path("kept/mine")) << "mine";
    VsaFile b(String(archive), false);
    EXPECT_EQ(errorOf([&] { b.extractAll(String(path("kept")), c.limits); }), c.error) << c.what;
    EXPECT_EQ(filesBelow(path("kept")), std::vector<std::string>{"mine"}) << c.what;
  }
  // Limits met exactly are limits kept.
  VsaFile a(String(archive), false);
  // One byte less in total already fails, as the 301009 case shows.
  a.extractAll(String(path("out")), {301010, 300000, 3});
  EXPECT_EQ(filesBelow(path("out")), (std::vector<std::string>{"dir", "dir/big", "dir/sub", "dir/sub/last", "small"}));
  EXPECT_EQ(fs::file_size(path("out/dir/big")), 300000u);
  EXPECT_EQ(readWhole(path("out/dir/sub/last")), std::string(10, 'z'));
}

TEST_F(ArchiveLimits, ABlockStandingForMoreThanABlockIsDamaged) {
  // 200000 bytes in one LZW block: the writer never cuts blocks that big.
  CraftedArchive crafted;
  // 200000 is above kBlockMax, and with no limit set in the call below, only the check on the
  // block's size can refuse it.
  crafted.add("f", {CraftedArchive::lzwBlock(Bytes(200000, 0))});
  VsaFile a(String(write(crafted)), false);
  EXPECT_EQ(errorOf([&] { a.extractAll(String(path("out")), {kAny, kAny, kAnyCount}); }), "Invalid record found.");
  EXPECT_FALSE(fs::exists(path("out")));
}

TEST_F(ArchiveLimits, OneEntryIsExtractedAloneWithinItsLimits) {
  CraftedArchive crafted;
  crafted.addZeros("other", 1 << 20);
  crafted.add("content", {CraftedArchive::storedBlock({'h', 'i'})});
  const std::string archive = write(crafted);
  // The other record is passed over, not expanded.
  std::string data;
  // "other" holds 1048576 bytes, so expanding it would break the limit of 100. It still counts as
  // a record, hence 2.
  ASSERT_TRUE(VsaFile(String(archive), false).extractEntry(String("content"), data, {100, 100, 2}));
  EXPECT_EQ(data, "hi");
  std::string none;
  EXPECT_FALSE(VsaFile(String(archive), false).extractEntry(String("missing"), none, {100, 100, 2}));
  // "content" is the second record, so a limit of one record stops the search before reaching it.
  EXPECT_EQ(errorOf([&] { VsaFile(String(archive), false).extractEntry(String("content"), data, {100, 100, 1}); }),
            "The archive holds more than 1 files");
  EXPECT_EQ(errorOf([&] { VsaFile(String(archive), false).extractEntry(String("other"), data, {kAny, 1000, 2}); }),
            "File other in the archive is larger than 1000 bytes");

  // O_EXCL makes sure the file is new, so the size checked below comes from this extraction alone.
  // The descriptor stays the test's to close.
  const int fd = ::open(path("copy").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(VsaFile(String(archive), false).extractEntry(String("other"), fd, {kAny, 1 << 20, 2}));
  ::close(fd);
  EXPECT_EQ(fs::file_size(path("copy")), 1u << 20);
}

TEST_F(ArchiveLimits, ExtractionMemoryDoesNotGrowWithTheArchivesClaim) {
  // 400 KB on disk, 64 MiB expanded.
  CraftedArchive crafted;
  crafted.addZeros("bomb", 64ull << 20);
  const std::string archive = write(crafted);
  // Done after the archive is built, so that the memory used for crafting it does not count as the
  // extraction's.
  if (Vexil::Testing::resetPeakMemory() < 0) GTEST_SKIP() << "the peak memory cannot be measured here";
  const long long before = Vexil::Testing::peakMemory();
  std::string data;
  EXPECT_EQ(errorOf([&] { VsaFile(String(archive), false).extractEntry(String("bomb"), data, {8 << 20, kAny, 1}); }),
            "The files in the archive come to more than 8388608 bytes");
  EXPECT_EQ(errorOf([&] { VsaFile(String(archive), false).extractAll(String(path("out")), {kAny, 8 << 20, 1}); }),
            "File bomb in the archive is larger than 8388608 bytes");
  const long long grown = Vexil::Testing::peakMemory() - before;
  // `data` may hold up to 8 MiB, and a growing string can need its old and new buffer at once. 32
  // MiB leaves room for that, yet stays well below the 64 MiB claimed.
  EXPECT_LT(grown, 32ll << 20) << "peak memory grew by " << grown << " bytes";
  EXPECT_FALSE(fs::exists(path("out")));
}

TEST(LzwOutputLimit, CountsEveryByteOfTheCallFlushedOrNot) {
  Bytes plain(10000);
  // The values repeat only every 251 bytes, unlike the runs of zeros used elsewhere.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 % 251);
  const Bytes packed = CraftedArchive::lzwBlock(plain).data;
  // Counts what is flushed without keeping it; returning `count` reports every byte as taken.
  struct Sink : Vexil::Streams::OutStream {
    int write(const void*, int count) override {
      written += count;
      return count;
    }
    int written = 0;
  } sink;
  LZWFileDecompressor d(&sink);
  Bytes buffer(4096);
  d.setOutputLimit(9999);
  EXPECT_THROW(d.decompress(packed.data(), int(packed.size()), buffer.data(), 4096), LZWOutputLimit);
  // Two full buffers of 4096 were flushed. The other 1808 bytes were still in the buffer when the
  // last one passed 9999, so the limit also covers bytes not yet written out.
  EXPECT_EQ(sink.written, 8192);
  // The count starts again with each call; the exact size passes.
  d.setOutputLimit(10000);
  sink.written = 0;
  // The return value is what remains in the buffer after the last flush: 10000 - 8192 = 1808
  // bytes, which the caller has to write itself.
  EXPECT_EQ(d.decompress(packed.data(), int(packed.size()), buffer.data(), 4096), 10000 - 8192);
  // The plain decoder stops before its buffer is full.
  LZWDecompressor plainDecoder;
  Bytes out(10000);
  // `out` has room for all 10000 bytes, so only the limit can stop this call.
  plainDecoder.setOutputLimit(100);
  EXPECT_THROW(plainDecoder.decompress(packed.data(), int(packed.size()), out.data(), 10000), LZWOutputLimit);
}

}  // namespace
