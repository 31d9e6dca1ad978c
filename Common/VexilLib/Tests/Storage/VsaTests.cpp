/*
 * Writes archives with VsaFile into a temporary folder, extracts them again and compares the
 * resulting tree, or patches the archive bytes and checks which error comes back. An archive is a
 * 24-byte header followed by records, each made of a small header, the stored name, data blocks
 * and a checksum word, and the offsets in the tests are worked out from that. A VsaFile that
 * writes is destroyed before its archive is read back, so the tests put it in a block or let
 * archiveOf do it. Extraction is also tried with names and links that lead out of the target
 * folder.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Storage/_vsafile.h"
#include "_binfile.h"
#include "_streams.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace vsa_tests {

using namespace Vexil::Storage;
using Vexil::String::String;

namespace {

using Bytes = std::vector<uint8_t>;

// These tests are about the format, not about limits.
const VsaLimits kAnySize{UINT64_MAX, UINT64_MAX, UINT32_MAX};

// A file that cannot be opened gives an empty result, the same as an empty file, so use exists
// where the difference matters.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Uses lstat so that a link counts as existing even if its target is gone.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Relative path -> contents of every regular file below `root`; folders end in '/'.
void listTree(const std::string& root, const std::string& rel, std::map<std::string, Bytes>& out) {
  DIR* d = ::opendir((root + rel).c_str());
  // ASSERT_NE needs a function returning void, which is why the result goes through a parameter.
  // It also means that tree fails the test when the folder does not exist.
  ASSERT_NE(d, nullptr);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // lstat reports a link as a link, so the walk does not descend into linked folders.
    struct stat st {};
    ::lstat((root + rel + name).c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      out[rel + name + "/"] = {};
      listTree(root, rel + name + "/", out);
    } else {
      out[rel + name] = readBytes(root + rel + name);
    }
  }
  ::closedir(d);
}

std::map<std::string, Bytes> tree(const std::string& root) {
  std::map<std::string, Bytes> out;
  listTree(root + "/", "", out);
  return out;
}

// Puts the bytes together by hand, lowest first, so the result does not depend on the host. The
// casts keep the shift by 24 out of signed int.
uint32_t get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Recomputes the checksum of the record at `at` after a test patched it.
void fixRecordChecksum(Bytes& b, size_t at) {
  // The name length is the 16-bit value at offset 6, and name and payload follow the 8 header
  // bytes. For a record at 24 with a 1-byte name and 104 payload bytes, the checksum word is at 24
  // + 8 + 1 + 104 = 137. It is chosen so that the sum of the record plus the word gives the
  // constant. The payload length must still be intact when this runs.
  uint32_t payload = get32(b, at);
  size_t nameLength = b[at + 6] | b[at + 7] << 8;
  size_t end = at + 8 + nameLength + payload;
  unsigned phase = 0;
  uint32_t sum = Vexil::Streams::addDwordChecksum(b.data() + at, static_cast<unsigned>(end - at), 0, phase);
  put32(b, end, 0x565341AAu - sum);
}

// Returns a marker when nothing is thrown, so a missing error shows up as a text mismatch.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Each test gets its own folder, removed with all its contents afterwards.
class VsaTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/vexil_vsa_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fDir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }

  std::string path(const std::string& rel) const { return fDir + "/" + rel; }
  void mkdir(const std::string& rel) const { ASSERT_EQ(::mkdir(path(rel).c_str(), 0700), 0); }

  // An archive holding the given records, written from memory.
  std::string archiveOf(const std::vector<std::pair<std::string, Bytes>>& records, unsigned flags = 0) {
    std::string name = path("a.vsa");
    // Passing true starts a new archive, so a second call in the same test replaces a.vsa. The
    // object is destroyed on return, and the archive is then complete on disk.
    VsaFile a(String(name), true);
    for (const auto& [stored, data] : records) a.addBuffer(data.data(), static_cast<unsigned>(data.size()), String(stored), flags);
    return name;
  }

  std::string fDir;
};

// The header takes these 24 bytes, which is why the first record starts at offset 24 in the tests
// below.
const Bytes kEmptyArchive = {0x56, 0x53, 0x41, 0xAA, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x54, 0xEE, 0x51, 0xAB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST_F(VsaTest, EmptyArchiveBytesAndHeaderCheck) {
  std::string name = path("sub/e.vsa");  // the archive's folder is created
  { VsaFile a(String(name), true); }
  EXPECT_EQ(readBytes(name), kEmptyArchive);
  {
    VsaFile a(String(name), false);
    a.extractAll(String(path("out")), kAnySize);
  }
  // Listing the folder fails if it is missing, so the target has to be created even when there is
  // nothing to extract.
  EXPECT_TRUE(tree(path("out")).empty());

  // Flips one bit in each header byte in turn, the zero bytes included; every such change has to
  // be noticed on opening.
  for (size_t i = 0; i < kEmptyArchive.size(); ++i) {
    Bytes b = kEmptyArchive;
    b[i] ^= 0x01;
    writeBytes(name, b);
    EXPECT_EQ(errorOf([&] { VsaFile a(String(name), false); }), "Invalid file or file header is corrupt") << i;
  }
  writeBytes(name, Bytes(kEmptyArchive.begin(), kEmptyArchive.begin() + 10));
  EXPECT_EQ(errorOf([&] { VsaFile a(String(name), false); }), "Invalid file or file header is corrupt");
  std::string missing = errorOf([&] { VsaFile a(String(path("none.vsa")), false); });
  // Only the start is compared, because the reason after the comma is left open here. rfind with
  // position 0 tests for a prefix.
  EXPECT_EQ(missing.rfind("Cannot open file " + path("none.vsa") + ", ", 0), 0u) << missing;
}

TEST_F(VsaTest, FolderTreeRoundTrip) {
  std::mt19937 rng(3);
  // A block holds up to 131072 bytes, so both files need two: 131072 + 68928 and 131072 + 1.
  Bytes random(200000), big(131073, 'z');
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  mkdir("src");
  mkdir("src/docs");
  mkdir("src/docs/deep");
  mkdir("src/empty");
  writeBytes(path("src/zero.bin"), {});
  writeBytes(path("src/random.bin"), random);
  writeBytes(path("src/docs/big.txt"), big);
  writeBytes(path("src/docs/deep/small.txt"), {'h', 'i'});
  // Neither links nor special files are archived.
  writeBytes(path("outside.txt"), {'x'});
  ASSERT_EQ(::symlink(path("outside.txt").c_str(), path("src/link.txt").c_str()), 0);
  // Points back to a folder above the source, so following it would walk in circles.
  ASSERT_EQ(::symlink(fDir.c_str(), path("src/docs/loop").c_str()), 0);
  // Opening a fifo for reading can block until a writer appears, so archiving it would hang the
  // test.
  ASSERT_EQ(::mkfifo(path("src/fifo").c_str(), 0600), 0);

  {
    VsaFile a(String(path("a.vsa")), true);
    // Stored names are relative to this folder, so the output has docs/big.txt without a leading
    // src.
    a.setBaseDirectory(String(path("src")));
    a.addDirectory(String(path("src")));
  }
  struct Progress : VsaFile::ProgressHandler {
    void onProgress(VsaFile&, float p) override { seen.push_back(p); }
    std::vector<float> seen;
  } progress;
  {
    VsaFile a(String(path("a.vsa")), false);
    a.progressEvent().setHandler(&progress);
    a.extractAll(String(path("out")), kAnySize);
  }
  // src/empty is missing on purpose: folders come back only through the files in them, while the
  // empty file zero.bin has a record of its own.
  std::map<std::string, Bytes> expected = {{"docs/", {}},           {"docs/deep/", {}},
                                           {"docs/big.txt", big},    {"docs/deep/small.txt", {'h', 'i'}},
                                           {"random.bin", random},   {"zero.bin", {}}};
  EXPECT_EQ(tree(path("out")), expected);
  ASSERT_GE(progress.seen.size(), 2u);
  EXPECT_EQ(progress.seen.front(), 0.0f);
  // The last report follows the last block, just before the record checksum.
  EXPECT_GT(progress.seen.back(), 99.9f);
  EXPECT_LT(progress.seen.back(), 100.0f);
  for (size_t i = 1; i < progress.seen.size(); ++i) EXPECT_GE(progress.seen[i], progress.seen[i - 1]);
}

TEST_F(VsaTest, RecordLayout) {
  Bytes data(131073, 'a');
  std::string name = archiveOf({{"d/f", data}, {"z", {}}}, Vsa::kFlagNoCompression);
  Bytes b = readBytes(name);
  // Record 1: stored name with '\', two stored blocks, the second of 1 byte.
  EXPECT_EQ(get32(b, 24), 4u + 131072 + 4 + 1);
  EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 35), "d\\f");
  // The low 17 bits of the word hold the block length minus one: 131071 for the full block and 0
  // for the single byte. The bits above them are the block type, 0 for stored data.
  EXPECT_EQ(get32(b, 35), 131071u);
  EXPECT_EQ(get32(b, 35 + 4 + 131072), 0u);
  // Record 2: an empty file has no blocks.
  size_t second = 24 + 8 + 3 + get32(b, 24) + 4;
  EXPECT_EQ(get32(b, second), 0u);
  EXPECT_EQ(b.size(), second + 8 + 1 + 4);
  // Compressed: one LZW block, far smaller.
  archiveOf({{"f", data}});
  b = readBytes(name);
  // Type 1 marks an LZW block.
  EXPECT_EQ(get32(b, 24 + 8 + 1) >> 17, 1u);
  EXPECT_LT(b.size(), 10000u);
}

TEST_F(VsaTest, FlippedDataByteLeavesNoFile) {
  std::string name = archiveOf({{"dir/f.txt", Bytes(100, 'q')}}, Vsa::kFlagNoCompression);
  Bytes b = readBytes(name);
  // Header 24, record header 8, name of 9 characters, block word 4, then byte 50 of the data. The
  // checksum is left as it was, so it no longer fits.
  b[24 + 8 + 9 + 4 + 50] ^= 0x20;
  writeBytes(name, b);
  VsaFile a(String(name), false);
  EXPECT_EQ(errorOf([&] { a.extractAll(String(path("out")), kAnySize); }), "Invalid checksum for file dir\\f.txt");
  // The folders the extraction made go with it.
  EXPECT_FALSE(exists(path("out")));
}

TEST_F(VsaTest, DamagedBlocksAreArchiveErrors) {
  struct Case {
    const char* what;
    // 0 is not written as a block word; it selects the LZW case in the loop below.
    uint32_t blockWord;
    const char* error;
  };
  const Case cases[] = {
      {"length beyond payload", 200, "Invalid record found."},
      {"unknown block type", 99 | 2u << 17, "Invalid record found."},
      {"bad LZW code", 0, "Fatal error during code expansion"},
  };
  for (const Case& c : cases) {
    std::string name = archiveOf({{"f", Bytes(100, 'q')}}, Vsa::kFlagNoCompression);
    Bytes b = readBytes(name);
    size_t block = 24 + 8 + 1;
    if (c.blockWord) {
      put32(b, block, c.blockWord);
    } else {
      // A type-1 block whose second code is beyond the one being defined.
      put32(b, block, 99 | 1u << 17);
      // Read as 12-bit codes, 04 13 00 is 0x041 and 0x300. The first is a plain byte, but the
      // second is 768 while the next string to be defined is 256.
      b[block + 4] = 0x04;
      b[block + 5] = 0x13;
      b[block + 6] = 0x00;
    }
    // Leaves the block as the only thing wrong with the record.
    fixRecordChecksum(b, 24);
    writeBytes(name, b);
    VsaFile a(String(name), false);
    EXPECT_EQ(errorOf([&] { a.extractAll(String(path("out")), kAnySize); }), c.error) << c.what;
    // The error can come after extraction of the record has begun, so no partial file may stay
    // behind.
    EXPECT_FALSE(exists(path("out/f"))) << c.what;
  }
}

TEST_F(VsaTest, NamesLeavingTheTargetAreRefused) {
  // Both slashes count as separators. The list covers climbing out directly or after a valid
  // folder, absolute paths, drive letters with and without a slash, and a name that ends in a
  // separator and so names no file.
  for (const char* hostile : {"../x", "/abs/x", "C:\\x", "c:x", "a\\..\\..\\x", "ok/../../x", "dir\\"}) {
    std::string name = archiveOf({{"good.txt", {'g'}}, {hostile, {'e', 'v', 'i', 'l'}}});
    VsaFile a(String(name), false);
    EXPECT_EQ(errorOf([&] { a.extractAll(String(path("t/out")), kAnySize); }), "Invalid record found.") << hostile;
    // good.txt comes first in the archive, yet neither it nor the target folder may be left once
    // the second name is refused.
    EXPECT_FALSE(exists(path("t"))) << hostile;
    EXPECT_FALSE(exists("/abs/x"));
  }
  // Harmless spellings still extract below the target.
  std::string name = archiveOf({{"./a//b\\c.txt", {'c'}}});
  // Empty parts and single dots are dropped, so the file ends up at a/b/c.txt.
  VsaFile(String(name), false).extractAll(String(path("ok")), kAnySize);
  EXPECT_EQ(readBytes(path("ok/a/b/c.txt")), Bytes{'c'});
}

TEST_F(VsaTest, SymlinksInTargetAreNotFollowed) {
  mkdir("target");
  mkdir("elsewhere");
  ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("target/sub").c_str()), 0);
  writeBytes(path("victim"), {'v'});
  ASSERT_EQ(::symlink(path("victim").c_str(), path("target/file").c_str()), 0);

  std::string name = archiveOf({{"sub\\f", {'x'}}});
  // sub is a link where a real folder is needed, so the extraction has to stop instead of writing
  // into elsewhere.
  EXPECT_THROW(VsaFile(String(name), false).extractAll(String(path("target")), kAnySize), Vexil::Streams::StreamError);
  EXPECT_TRUE(tree(path("elsewhere")).empty());

  // A link in the place of the file itself is replaced, never written through.
  name = archiveOf({{"file", {'n', 'e', 'w'}}});
  VsaFile(String(name), false).extractAll(String(path("target")), kAnySize);
  EXPECT_EQ(readBytes(path("victim")), Bytes{'v'});
  EXPECT_EQ(readBytes(path("target/file")), (Bytes{'n', 'e', 'w'}));
  struct stat st {};
  // lstat again, because stat would follow a link that was still there and report a regular file.
  ASSERT_EQ(::lstat(path("target/file").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(VsaTest, ErrorEventRetriesAndGivesUp) {
  struct Handler : VsaFile::ErrorHandler {
    // Returning 0 asks for another attempt and 1 gives up. The fix runs before the return, so the
    // retry already finds the repaired state.
    int onError(VsaFile&, const char* message) override {
      messages.push_back(message);
      if (fix) fix();
      return answer;
    }
    std::vector<std::string> messages;
    std::function<void()> fix;
    int answer = 0;
  } handler;
  VsaFile a(String(path("a.vsa")), true);
  a.errorEvent().setHandler(&handler);
  handler.fix = [&] { writeBytes(path("late.txt"), {'L'}); };
  a.addFile(String(path("late.txt")), String("late.txt"));  // retried once, then found
  ASSERT_EQ(handler.messages.size(), 1u);
  EXPECT_EQ(handler.messages[0].rfind("Cannot open file " + path("late.txt") + ", ", 0), 0u);

  handler.fix = nullptr;
  handler.answer = 1;
  // The answer is now 1, so there is one more message, no retry, and the error reaches the caller
  // as an exception.
  EXPECT_THROW(a.addFile(String(path("missing.txt")), String("m")), VsaFileError);
  EXPECT_EQ(handler.messages.size(), 2u);
}

TEST_F(VsaTest, CallerStreamArchiveAndFailedAddLeavesArchiveIntact) {
  Vexil::Streams::FileStream stream(String(path("s.vsa")), Vexil::BinFiles::kGenericReadWrite,
                                    Vexil::BinFiles::kCreateAlways, Vexil::BinFiles::kShareReadWrite);
  stream.open();
  {
    // The archive works on a stream it does not own: the block destroys the VsaFile, and the
    // stream is still open and used below.
    VsaFile a(&stream, true);
    a.addBuffer("one", 3, String("one"));
    EXPECT_THROW(a.addFile(String(path("missing")), String("m")), VsaFileError);
    // A directory opens but cannot be read: the half record is cut off again.
    mkdir("adir");
    EXPECT_THROW(a.addFile(String(path("adir")), String("d")), VsaFileError);
    // Has to land directly after the record of "one"; any remains of the failed adds would make
    // the extraction below fail or give other files.
    a.addBuffer("two", 3, String("two"));
  }
  // Writing left the position behind the last record, while the header to be read is at the start.
  stream.seek(0, 0);
  VsaFile a(&stream, false);
  a.extractAll(String(path("out")), kAnySize);
  EXPECT_EQ(tree(path("out")), (std::map<std::string, Bytes>{{"one", {'o', 'n', 'e'}}, {"two", {'t', 'w', 'o'}}}));
}

}  // namespace

}  // namespace vsa_tests
