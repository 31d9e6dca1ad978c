/*
 * Checks how a table is written as separated text, at two levels. The lower one hands a provider
 * and an open descriptor to writeTableText and compares the bytes read back from a temporary file.
 * The upper one calls exportTable, which gets its file name from scripted prompts, and covers a
 * chosen file, a cancelled choice and a provider that throws. The prompts are installed globally,
 * so the tests that set them put null back before their local object goes away.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeTable.h"
#include "TableTextExport.h"
#include "Ui/ScriptedPrompts.h"

namespace {

class TempDir {
public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolm-export-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

std::string readAll(const std::filesystem::path& p) {
  // Binary mode keeps CR and LF as written, which the comparisons depend on.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string exportToText(TableReporterDataProvider& provider, char separator) {
  TempDir dir;
  const auto file = dir.path / "t.csv";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A non-fatal check, because the ASSERT forms cannot be used in a function that returns a value.
  EXPECT_TRUE(writeTableText(provider, fd, separator));
  ::close(fd);
  return readAll(file);
}

// Six columns; header row 0 has a caption merged over columns 2 to 4.
VectorTableProvider sampleTable() {
  VectorTableProvider p;
  p.columns.resize(6);
  p.header.addRow();
  for (int c = 0; c < 6; ++c) p.header.addCell(0).fText = "H" + std::to_string(c);
  p.header.cell(0, 2).fText = "Span";
  p.header.merge(0, 2, 0, 4);
  // The first cell already holds doubled quotes, and the second a CR LF inside its text.
  p.rows.push_back({textCell("say \"\"hi\"\""), textCell("two\r\nlines"), textCell("a;b"), textCell(""),
                    textCell("1.5"), textCell("=x")});
  return p;
}

}  // namespace

// Each quote in a cell is doubled, so the two before hi become four. Inside a cell the LF turns
// into a space while the CR stays. The caption merged over columns 2 to 4 comes out in column 4,
// with 2 and 3 empty.
TEST(TableExport, WritesQuotedFieldsHeaderFirstAndCrLfAfterEveryLine) {
  VectorTableProvider p = sampleTable();
  EXPECT_EQ(exportToText(p, ';'),
            "\"H0\";\"H1\";\"\";\"\";\"Span\";\"H5\"\r\n"
            "\"say \"\"\"\"hi\"\"\"\"\";\"two\r lines\";\"a;b\";\"\";\"1.5\";\"=x\"\r\n");
}

TEST(TableExport, TwoCellRowWithSemicolon) {
  VectorTableProvider p;
  p.columns.resize(2);
  p.rows.push_back({textCell("a"), textCell("")});
  EXPECT_EQ(exportToText(p, ';'), "\"a\";\"\"\r\n");
  EXPECT_EQ(exportToText(p, ','), "\"a\",\"\"\r\n");
}

// The provider is reset once per export, so two exports of p count 2 and give the same text.
TEST(TableExport, EmptyProviderGivesAnEmptyFileAndEveryExportStartsOver) {
  VectorTableProvider empty;
  EXPECT_EQ(exportToText(empty, ','), "");
  VectorTableProvider p = sampleTable();
  const std::string first = exportToText(p, ',');
  EXPECT_EQ(exportToText(p, ','), first);
  EXPECT_EQ(p.resets, 2);
}

TEST(TableExport, AFullDiskIsReportedAsAFailedWrite) {
  // On Linux this device opens normally, but writes to it fail with "no space left".
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  VectorTableProvider p = sampleTable();
  EXPECT_FALSE(writeTableText(p, fd, ','));
  ::close(fd);
}

TEST(TableExport, ChosenFileReceivesTheTableAndCancelWritesNothing) {
  TempDir dir;
  Ui::ScriptedPrompts prompts;
  Ui::setPrompts(&prompts);
  const auto file = dir.path / "report.csv";
  prompts.answerFile(file.string());
  VectorTableProvider p = sampleTable();
  exportTable(p, 0);
  EXPECT_EQ(readAll(file).substr(0, 5), "\"H0\",");
  // An empty answer plays the cancelled dialog. That both answers were used shows that the second
  // export did ask.
  prompts.answerFile(std::nullopt);
  exportTable(p, 0);
  EXPECT_TRUE(prompts.allAnswersUsed());
  Ui::setPrompts(nullptr);
}

TEST(TableExport, AProviderFailureRemovesThePartialFile) {
  struct Failing : VectorTableProvider {
    bool nextRow(TableRow&) override { throw std::runtime_error("broken"); }
  };
  TempDir dir;
  Ui::ScriptedPrompts prompts;
  Ui::setPrompts(&prompts);
  const auto file = dir.path / "broken.csv";
  prompts.answerFile(file.string());
  Failing p;
  p.columns.resize(1);
  // The exception must reach the caller, with the file gone by then. EXPECT is used so that the
  // prompts are still reset below after a failure.
  EXPECT_THROW(exportTable(p, 0), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(file));
  Ui::setPrompts(nullptr);
}
