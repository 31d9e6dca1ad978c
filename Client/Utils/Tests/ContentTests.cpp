// Document content in a blob (here a file stream stands in for the blob's
// stream): a fresh archive each time it is stored, extraction of the entry
// "content" alone into a private temporary folder, which is gone
// afterwards, and the quoting of export fields.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CsvQuote.h"
#include "DocumentContent.h"
#include "Storage/_vsafile.h"
#include "Tests/Support/TempDir.h"
#include "_binfile.h"
#include "_exceptions.h"
#include "_streams.h"

namespace {

namespace fs = std::filesystem;
using namespace Vexil;

// Binary mode and a string by length keep zero bytes and line ends as they are.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lists one level only, in no fixed order; the tests just ask whether the list is empty.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Gives each test its own blob file and its own TMPDIR, and puts the old TMPDIR back afterwards.
class DocumentContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fDir.ok() && fTmp.ok());
    // Every temporary folder of the routines lands here, so the test sees it go.
    const char* old = std::getenv("TMPDIR");
    fOldTmp = old ? old : "";
    // Remembers that the variable was unset, which the empty string in fOldTmp alone could not
    // tell from an empty value.
    fHadTmp = old != nullptr;
    ::setenv("TMPDIR", fTmp.root().c_str(), 1);
  }
  void TearDown() override {
    if (fHadTmp) ::setenv("TMPDIR", fOldTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

  // The blob's stream: a file that outlives the stream object.
  std::unique_ptr<Streams::FileStream> blob() {
    auto stream = std::make_unique<Streams::FileStream>(fDir.path("blob").c_str(), BinFiles::kGenericReadWrite,
                                                        BinFiles::kOpenAlways, BinFiles::kShareNone);
    stream->open();
    return stream;
  }

  // An archive in the blob with raw records of the given names.
  void writeArchive(const std::vector<std::pair<std::string, std::string>>& records) {
    auto stream = blob();
    // Drops the records of an earlier call, as some tests write several archives into the same
    // blob.
    stream->setSize(0);
    // Declared after the stream it writes to, so it is destroyed first.
    Storage::VsaFile archive(stream.get(), true);
    for (const auto& [name, bytes] : records)
      archive.addBuffer(bytes.data(), unsigned(bytes.size()), name.c_str());
  }

  Testing::TempDir fDir, fTmp;
  std::string fOldTmp;
  bool fHadTmp = false;
};

TEST_F(DocumentContentTest, StoringTwiceKeepsOnlyTheSecondContent) {
  writeWhole(fDir.path("first.txt"), std::string(200000, 'a'));
  writeWhole(fDir.path("second.txt"), "short second content");
  // The stream object lives only to the end of the statement, so the size below is taken after it
  // is gone.
  DocumentContent::storeFileContent(*blob(), fDir.path("first.txt"));
  const auto firstSize = fs::file_size(fDir.path("blob"));
  DocumentContent::storeFileContent(*blob(), fDir.path("second.txt"));
  // 200000 bytes were stored first; the blob can only be smaller now if the old archive was cut
  // off and not just overwritten at its start.
  EXPECT_LT(fs::file_size(fDir.path("blob")), firstSize);

  DocumentContent::extractContentToFile(*blob(), fDir.path("out.txt"));
  EXPECT_EQ(readWhole(fDir.path("out.txt")), "short second content");
  EXPECT_TRUE(entriesOf(fTmp.root()).empty());
}

TEST_F(DocumentContentTest, ExtractingReplacesTheTargetFile) {
  // The length 10 is given because the text begins with a zero byte, which would otherwise end the
  // string at once.
  writeWhole(fDir.path("doc.bin"), std::string("\0\x01\x02 binary", 10));
  DocumentContent::storeFileContent(*blob(), fDir.path("doc.bin"));
  // Longer than the 10 bytes to come, so a target that was not truncated would keep a tail of x.
  writeWhole(fDir.path("out.bin"), std::string(5000, 'x'));
  DocumentContent::extractContentToFile(*blob(), fDir.path("out.bin"));
  EXPECT_EQ(readWhole(fDir.path("out.bin")), std::string("\0\x01\x02 binary", 10));
}

TEST_F(DocumentContentTest, OnlyTheEntryContentIsEverWritten) {
  const std::string outside = fDir.path("x");
  // Taken from a temporary folder, both relative names lead to "x" directly in fTmp, which the
  // check for an empty fTmp would catch. The absolute name leads to `outside`.
  for (const std::string& name : {std::string("../x"), std::string("a/../../x"), outside}) {
    // Behind the content a hostile name is never read ...
    writeArchive({{"content", "good"}, {name, "evil"}});
    DocumentContent::extractContentToFile(*blob(), fDir.path("out"));
    EXPECT_EQ(readWhole(fDir.path("out")), "good") << name;
    EXPECT_FALSE(fs::exists(outside)) << name;
    EXPECT_TRUE(entriesOf(fTmp.root()).empty()) << name;
    // Removed so that the check further down proves the refused extraction made no target.
    fs::remove(fDir.path("out"));
    // ... and before it, it is one record too many.
    writeArchive({{name, "evil"}, {"content", "good"}});
    // The content limits allow one entry, and here the hostile record uses it up before "content"
    // is reached.
    EXPECT_THROW(DocumentContent::extractContentToFile(*blob(), fDir.path("out")), Storage::VsaFileError) << name;
    EXPECT_FALSE(fs::exists(outside)) << name;
    EXPECT_FALSE(fs::exists(fDir.path("out"))) << name;
    EXPECT_TRUE(entriesOf(fTmp.root()).empty()) << name;
  }
}

TEST_F(DocumentContentTest, AnArchiveWithoutAContentFileIsRefused) {
  // The entry name must match as a whole; a path that merely begins with "content" does not count.
  // One record stays within the limits, so it is the missing entry that is reported.
  writeArchive({{"content/inner", "a folder, not a file"}});
  EXPECT_THROW(DocumentContent::extractContentToFile(*blob(), fDir.path("out")), Exceptions::VexilLibException);
  writeArchive({{"other", "bytes"}});
  EXPECT_THROW(DocumentContent::extractContentToFile(*blob(), fDir.path("out")), Exceptions::VexilLibException);
  EXPECT_FALSE(fs::exists(fDir.path("out")));
  EXPECT_TRUE(entriesOf(fTmp.root()).empty());
}

TEST_F(DocumentContentTest, DocumentFileGetsASafeNameInItsOwnFolder) {
  writeArchive({{"content", "the document"}});
  // Holds a copy of the path, needed after the object in the block below is gone.
  std::string folder;
  {
    // Only the part after the last slash survives, so "../../reports/plan.txt" becomes "plan.txt"
    // inside the new folder.
    const DocumentContent::DocumentFile file = DocumentContent::extractDocumentFile(*blob(), "../../reports/plan.txt");
    folder = file.folder.path();
    EXPECT_EQ(file.path, folder + "/plan.txt");
    EXPECT_EQ(readWhole(file.path), "the document");
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(fTmp.root()));
    // Owner rights alone must be set: the mask drops the special bits, and a right for group or
    // others would break the equality.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(entriesOf(fTmp.root()).empty());
}

TEST_F(DocumentContentTest, ALinkOrFileOfTheDocumentsNameIsNeverWrittenThrough) {
  writeArchive({{"content", "new content"}});
  const std::string folder = fDir.path("open");
  fs::create_directory(folder);
  writeWhole(fDir.path("victim"), "keep me");
  ASSERT_EQ(::symlink(fDir.path("victim").c_str(), (folder + "/plan.txt").c_str()), 0);
  writeWhole(folder + "/notes.txt", "left over");
  // The file is created with O_EXCL, which fails on a link as well as on a plain file.
  EXPECT_THROW(DocumentContent::extractDocumentFileInto(*blob(), folder, "plan.txt"), Exceptions::VexilLibException);
  EXPECT_THROW(DocumentContent::extractDocumentFileInto(*blob(), folder, "notes.txt"), Exceptions::VexilLibException);
  EXPECT_EQ(readWhole(fDir.path("victim")), "keep me");
  EXPECT_EQ(readWhole(folder + "/notes.txt"), "left over");
  // The refusal must not clean up what it did not create: link and old file are both still there.
  EXPECT_TRUE(fs::is_symlink(folder + "/plan.txt"));
  EXPECT_TRUE(entriesOf(fTmp.root()).empty());
}

TEST(SafeBaseName, KeepsOnlyThePlainLastComponent) {
  // "dir/" leaves nothing after the slash and falls back to "content". The two bytes of the UTF-8
  // letter lie above 0x7F and are kept, while the line feed and the 0x01 are dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plan.txt", "plan.txt"},         {"C:\\docs\\plan.doc", "plan.doc"}, {"/etc/passwd", "passwd"},
      {"../x", "x"},                    {"..", "content"},                  {".", "content"},
      {"", "content"},                  {"dir/", "content"},                {"a\nb\x01.txt", "ab.txt"},
      {"Bericht \xC3\xBC.doc", "Bericht \xC3\xBC.doc"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(DocumentContent::safeBaseName(name), want) << name;
}

TEST(CsvQuote, QuotesOneField) {
  // A line feed becomes a space but a carriage return stays, so "\r\n" turns into "\r ". Quotes
  // inside are doubled: a single quote character gives four. Separators pass unchanged, as the
  // field is quoted in every case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"line\nbreak", "\"line break\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"cr\r\nlf", "\"cr\r lf\""},
      {"a,b;c\td", "\"a,b;c\td\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(csvQuote(text), want) << text;
}

}  // namespace
