// A document's content unpacks within its limits: only the entry "content"
// is read, a crafted blob that expands past a limit is refused with the
// archive's error through every routine that opens content, and nothing of
// it stays on disk. Normal content still goes in and comes out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "DocumentContent.h"
#include "Storage/_vsafile.h"
#include "Tests/Support/CraftedArchive.h"
#include "Tests/Support/TempDir.h"
#include "_binfile.h"
#include "_streams.h"

namespace {

namespace fs = std::filesystem;
using namespace Vexil;
using Storage::VsaLimits;
using Testing::CraftedArchive;

// The tests share one blob file in fDir, which each call of blob() opens anew, and a TMPDIR that
// points into fTmp, so temporary folders can be counted.
class ContentLimits : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fDir.ok() && fTmp.ok());
    // The value is copied, since setenv may invalidate the pointer from getenv. The flag tells an
    // unset variable from one that was set.
    if (const char* old = std::getenv("TMPDIR")) fOldTmp = old, fHadTmp = true;
    ::setenv("TMPDIR", fTmp.root().c_str(), 1);
    // Plays the folder a caller owns, and also takes the target file of extractContentToFile.
    fs::create_directories(fDir.path("mine"));
  }
  void TearDown() override {
    if (fHadTmp) ::setenv("TMPDIR", fOldTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  std::unique_ptr<Streams::FileStream> blob() {
    auto stream = std::make_unique<Streams::FileStream>(fDir.path("blob").c_str(), BinFiles::kGenericReadWrite,
                                                        BinFiles::kOpenAlways, BinFiles::kShareNone);
    stream->open();
    return stream;
  }
  // Every routine that opens a document's content, with the limits given.
  using Routine = std::function<void(ContentLimits&, const VsaLimits&)>;
  // The four share one signature, so each test can run the same checks over them all. Results are
  // dropped at once; for extractDocumentFile that already removes its folder.
  static std::vector<std::pair<const char*, Routine>> routines() {
    return {
        {"extractContent", [](ContentLimits& t, const VsaLimits& l) {
           DocumentContent::extractContent(*t.blob(), t.fDir.path("mine"), l);
         }},
        {"extractContentToFile", [](ContentLimits& t, const VsaLimits& l) {
           DocumentContent::extractContentToFile(*t.blob(), t.fDir.path("mine/out.txt"), l);
         }},
        {"extractDocumentFile", [](ContentLimits& t, const VsaLimits& l) {
           DocumentContent::extractDocumentFile(*t.blob(), "plan.txt", l);
         }},
        {"extractDocumentFileInto", [](ContentLimits& t, const VsaLimits& l) {
           DocumentContent::extractDocumentFileInto(*t.blob(), t.fDir.path("mine"), "plan.txt", l);
         }},
    };
  }
  // Answers the archive error's text, or an empty string when nothing was thrown. Another
  // exception gets a prefix, so it cannot pass for the expected text.
  std::string errorOf(const Routine& routine, const VsaLimits& limits) {
    try {
      routine(*this, limits);
    } catch (const Storage::VsaFileError& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("not an archive error: ") + e.what();
    }
    return "";
  }
  // Looks at both places a routine may write to: the temporary folder and the caller's own.
  bool nothingLeft() { return fs::is_empty(fTmp.root()) && fs::is_empty(fDir.path("mine")); }

  Testing::TempDir fDir{"content-limits"}, fTmp{"content-limits-tmp"};
  std::string fOldTmp;
  bool fHadTmp = false;
};

TEST_F(ContentLimits, ACraftedBlobIsRefusedByEveryRoutineAndLeavesNothing) {
  CraftedArchive crafted;
  // 2 << 20 is 2097152 bytes of zeros, twice the 1048576 bytes that either limit below allows.
  crafted.addZeros("content", 2 << 20);
  crafted.writeTo(fDir.path("blob"));
  struct Case {
    const char* what;
    VsaLimits limits;
    const char* error;
  };
  // Each case leaves the other size limit at its maximum, so only the one under test can refuse
  // the blob: the first number bounds all files together, the second a single file.
  const Case cases[] = {
      {"the file", {UINT64_MAX, 1 << 20, 1}, "File content in the archive is larger than 1048576 bytes"},
      {"all files", {1 << 20, UINT64_MAX, 1}, "The files in the archive come to more than 1048576 bytes"},
  };
  for (const auto& [name, routine] : routines())
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.what);
      EXPECT_EQ(errorOf(routine, c.limits), c.error);
      // Checked after every run, as a leftover "mine/content" would make a later extraction fail
      // on the existing file instead of on the limit.
      EXPECT_TRUE(nothingLeft());
    }
  // The real limits: one entry, and it must be the content.
  CraftedArchive().addZeros("other", 1 << 20).addZeros("content", 10).writeTo(fDir.path("blob"));
  // "other" stands before "content", so the reader meets a second entry while the limit allows
  // one. The sizes are far below the real limits and play no part.
  for (const auto& [name, routine] : routines()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorOf(routine, DocumentContent::kContentLimits), "The archive holds more than 1 files");
    EXPECT_TRUE(nothingLeft());
  }
}

TEST_F(ContentLimits, NormalContentRoundTrips) {
  std::string text(300000, 'x');
  // Breaks up the run of x with changing letters: position 0 gets 'a', 7 gets 'h', 14 gets 'o'.
  // Misplaced bytes would then show in the comparison.
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = char('a' + i % 26);
  std::ofstream(fDir.path("source.txt"), std::ios::binary) << text;
  DocumentContent::storeFileContent(*blob(), fDir.path("source.txt"));
  // Kept in a named object until the file is read, because the folder goes with it.
  const DocumentContent::DocumentFile file = DocumentContent::extractDocumentFile(*blob(), "plan.txt");
  std::ifstream in(file.path, std::ios::binary);
  std::stringstream back;
  back << in.rdbuf();
  EXPECT_EQ(back.str(), text);
}

}  // namespace
