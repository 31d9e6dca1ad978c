// The export file: cancelled dialogs create nothing, a chosen file is
// created or emptied, and the dialog asks before an existing file goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ExportFile.h"
#include "Tests/Support/TempDir.h"
#include "Ui/ScriptedPrompts.h"

namespace {

namespace fs = std::filesystem;

TEST(ExportFile, CancelCreatesNothing) {
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerFile(std::nullopt);
  EXPECT_EQ(createExportFile(0x1234, "csv"), -1);
  EXPECT_TRUE(prompts.allAnswersUsed());
}

TEST(ExportFile, ChosenFileIsCreatedAnewAfterTheQuestion) {
  Vexil::Testing::TempDir dir;
  std::ofstream(dir.path("times.csv")) << "old content";
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerFile(dir.path("times.csv"));
  prompts.answerMessage(Ui::ModalResult::Yes);  // replace it
  const int fd = createExportFile(1, "csv");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "a,b\r\n", 5), 5);
  ::close(fd);
  EXPECT_EQ(fs::file_size(dir.path("times.csv")), 5u);
  EXPECT_TRUE(prompts.allAnswersUsed());

  prompts.answerFile(dir.path("missing-folder/x.csv"));
  EXPECT_EQ(createExportFile(1, "csv"), -1);
}

}  // namespace
