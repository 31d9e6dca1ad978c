// Display settings end to end: a project window of planning tasks left on
// the saved desktop; the real client changes the level colours (a second
// level, a gradation from green), the line numbers and the planning bars'
// colour through the options dialog; the profile keeps them and the main
// window's picture shows them in the tree and the chart.
#include <QImage>
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbTask.h"
#include "DisplayOptions.h"
#include "LevelColours.h"
#include "_datetime.h"

namespace ClientTest {
namespace {

using Vexil::DateTime::GDateTime;

struct StoredDisplay {
  std::vector<std::uint32_t> levels;
  std::uint32_t planningColour = 0;
  bool lineNumbers = false;
};

StoredDisplay readDisplay(const std::string& home) {
  StoredDisplay s;
  editProfile(home, "Admin", [&](ClientDatabaseRoot& root) {
    const DisplayOptions* d = root.displayOptions();
    s.levels = LevelColours::levels(d);
    s.planningColour = d->ganttStateColours()[0];
    s.lineNumbers = d->showLineNumbers();
  });
  return s;
}

// Pixels of the colour (0x00BBGGRR) in the part of the picture left or right of x.
int pixels(const QImage& image, std::uint32_t colour, int fromX, int toX) {
  const QRgb wanted = qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(0, fromX); x < std::min(image.width(), toX); ++x) n += image.pixel(x, y) == wanted;
  return n;
}

void keep(const ClientHome& home, const char* name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST(ClientDisplaySettings, LevelColoursLineNumbersAndBarColourReachTheWindowAndTheProfile) {
  ClientHome home;
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Plant upgrade");
    TaskTreeNode* top = project->taskTreeRoot();
    for (int i = 0; i < 4; ++i) {
      auto* task = new (root.storage()) TaskTreeNode();
      top->addSubNode(task);
      task->setName(("Task " + std::to_string(i + 1)).c_str());
      task->setPlannedDates(GDateTime(2024, 3, 4 + i, 8, 0, 0, 0), GDateTime(2024, 3, 5 + i, 17, 0, 0, 0));
    }
    top->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    saveProjectWindow(root, project);
  }));
  const StoredDisplay before = readDisplay(home.root());
  ASSERT_EQ(before.levels.size(), 1u);
  ASSERT_FALSE(before.lineNumbers);

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for ProjectForm 60\n"
      "action OptionsAction\n"
      "select OptionsForm.PageControl1 DisplaySheet\n"
      "check OptionsForm.ShowFixRowChB 1\n"
      "click OptionsForm.Button10\n"
      "click LevelColorForm.Button1\n"
      "click LevelColorForm.Button3\n"
      "answer colour #008000\n"
      "shot level_colours_dialog.png\n"
      "click LevelColorForm.Button4\n"
      "select OptionsForm.PageControl2 TabSheet6\n"
      "click OptionsForm.Button6\n"
      "answer colour #C000C0\n"
      "click OptionsForm.OkBtn\n"
      "shot client_display_settings.png\n"
      "close MainForm\n");
  keep(home, "level_colours_dialog.png");
  keep(home, "client_display_settings.png");
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  const StoredDisplay after = readDisplay(home.root());
  const std::vector<std::uint32_t> gradation = LevelColours::gradation(0x008000, 2);
  EXPECT_EQ(after.levels, gradation);
  EXPECT_EQ(after.planningColour, 0xC000C0u);
  EXPECT_TRUE(after.lineNumbers);

  QImage shot(QString::fromStdString(home.path("client_display_settings.png")));
  ASSERT_FALSE(shot.isNull());
  shot = shot.convertToFormat(QImage::Format_RGB32);
  // The saved view keeps the tree 220 wide at the left; the chart beside it.
  EXPECT_GT(pixels(shot, gradation[1], 0, 220), 0) << "level 2's colour on the tasks' rows";
  EXPECT_GT(pixels(shot, 0xC000C0, 230, shot.width()), 0) << "the planning bars' new colour";
  EXPECT_EQ(pixels(shot, 0xFF0000, 230, shot.width()), 0) << "no bar in the old blue";
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest
