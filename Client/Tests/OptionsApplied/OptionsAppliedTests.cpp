// What the options dialog changes in the open windows: "Level Colors" and
// the Gantt colours reach every chart, the tree's cells, the shared level
// images and the views at OK; fonts and switches stored at once are
// re-applied after Cancel too; the broadcast reaches an attached receiver
// once per OK with a settings page; a window opened later shows the
// settings; the log-in tints the images from the profile.
#include "OptionsAppliedFixture.h"

#include "CombiGrid.h"
#include "LevelColours.h"
#include "TodoListViewForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

namespace OptionsAppliedTest {
namespace {

constexpr Ui::Color kGreen = 0x008000;     // the gradation's colour, #008000
constexpr Ui::Color kPurple = 0xC000C0;    // the new planning colour, #C000C0

// A "..." button of the dialog by its name.
Ui::TButton* button(TOptionsForm& form, const char* name) {
  auto* b = form.findChild<Ui::TButton*>(QString::fromLatin1(name));
  EXPECT_NE(b, nullptr) << name;
  return b;
}

TEST_F(OptionsApplied, LevelColoursAndGanttColourReachEveryWindowAtOk) {
  const std::uint32_t levelBefore = icons.levelColour(0);
  const QImage tintedBefore = icons.Imd.image(17);
  ASSERT_GT(chartPixels(first, DisplayOptions::kGanttStateDefaults[0]), 0) << "a planning bar in the default blue";
  prompts.answerColor(kGreen);
  prompts.answerColor(kPurple);
  bool levelDialogShown = false;
  options([&](TOptionsForm& form) {
    levelColours(form, [&](TLevelColorForm& levels) {
      levelDialogShown = levels.isVisible();
      levels.Button1->click();  // a second level
      levels.Button3->click();  // the gradation from green
      levels.Button4->click();
    });
    button(form, "Button6")->click();  // "In Planning:" of the Gantt page
    form.OkBtn->click();
  });
  EXPECT_TRUE(levelDialogShown);
  const std::vector<std::uint32_t> gradation = LevelColours::gradation(kGreen, 2);
  ASSERT_EQ(levels(), gradation);
  EXPECT_EQ(display().ganttStateColours()[0], kPurple);

  // Both charts paint their planning bars in the new colour.
  for (TProjectForm* w : {first, second}) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    EXPECT_GT(chartPixels(w, kPurple), 0);
    EXPECT_EQ(chartPixels(w, DisplayOptions::kGanttStateDefaults[0]), 0);
    // The tree: the top row takes level 1's colour, a task at level 1 level 2's.
    EXPECT_EQ(cell(w, w->project()->taskTreeRoot()).fColor, gradation[0]);
    EXPECT_EQ(cell(w, designOf(w->project())).fColor, gradation[1]);
  }
  // The level images are tinted again and every view repaints with them.
  EXPECT_NE(icons.levelColour(0), levelBefore);
  EXPECT_EQ(icons.levelColour(0), gradation[0]);
  EXPECT_NE(icons.Imd.image(17), tintedBefore);
  EXPECT_EQ(todo->grid()->fImages, &icons.Imd) << "the to-do grid's status pictures are those";
  EXPECT_EQ(counting->refreshes, 1);
  EXPECT_TRUE(prompts.allAnswersUsed());
}

TEST_F(OptionsApplied, NothingIsTintedOrRefreshedWithoutAColourChange) {
  options([](TOptionsForm& form) { form.OkBtn->click(); });
  EXPECT_EQ(counting->refreshes, 0);
  // A level changed in its dialog counts as a colour change.
  options([&](TOptionsForm& form) {
    levelColours(form, [](TLevelColorForm& levels) {
      levels.Button1->click();
      levels.Button4->click();
    });
    form.OkBtn->click();
  });
  EXPECT_EQ(counting->refreshes, 1);
  EXPECT_EQ(icons.levelColour(1), LevelColours::kWindowColour);
}

TEST_F(OptionsApplied, TreeCellsTakeTheStateColoursWithProgressColouringOnly) {
  TaskTreeNode* design = designOf(apollo);
  inBlock([&] {
    design->getExtra()->setUpgradedState(apollo->taskStateModel()->findStateInGroup(2), GDateTime::now(), {});
  });
  ASSERT_EQ(design->getExtra()->group(), 2);
  inBlock([&] {
    for (std::uint32_t i = 0; i < DisplayOptions::kStateCount; ++i) display().taskStateColours()[i] = 0x000100 + i;
  });
  struct Case {
    bool progressColouring;
    Ui::Color background;
    bool font;
  };
  // In progress, not late: class 3.
  for (const Case c : {Case{true, DisplayOptions::kGanttStateDefaults[3], true},
                       Case{false, display().levelColours()[0], false}}) {
    SCOPED_TRACE(c.progressColouring);
    options([&](TOptionsForm& form) {
      form.ProgStateTaskBGColorChB->setChecked(c.progressColouring);
      form.OkBtn->click();
    });
    EXPECT_EQ(bool(profile().viewFlags() & ProfileOptions::kTaskColourFromState), c.progressColouring);
    const auto data = cell(first, design);
    EXPECT_EQ(data.fHasFont, c.font);
    if (c.font) { EXPECT_EQ(data.fFontColor, 0x000103u); }
    // Past the level colours the task takes the leaf colour when not state-coloured.
    if (c.progressColouring) EXPECT_EQ(data.fColor, c.background);
    else EXPECT_EQ(data.fColor, first->controller().grid().fLeafColor);
  }
}

TEST_F(OptionsApplied, SwitchesAndFontsStoredAtOnceAreReappliedAfterCancel) {
  TreeGrid& grid = first->controller().grid();
  EXPECT_FALSE(grid.fShowIndicator) << "the page's unchecked box: no line numbers";
  EXPECT_EQ(grid.fImages != nullptr, display().showIcons());
  Ui::Font group;
  group.name = "Serif";
  group.height = -17;
  group.color = 0x0000C0;
  prompts.answerFont(group);
  options([](TOptionsForm& form) {
    EXPECT_FALSE(form.ShowFixRowChB->isChecked());
    EXPECT_TRUE(form.IcoChB->isChecked());
    form.ShowFixRowChB->click();
    form.UseFixedColorChB->click();
    form.IcoChB->click();
    form.FFButton->click();
    form.CancelBtn->click();
  });
  for (TProjectForm* w : {first, second}) {
    TreeGrid& g = w->controller().grid();
    EXPECT_TRUE(g.fShowIndicator);
    EXPECT_TRUE(g.fIndicatorFixedColor) << "Use Header Color.";
    EXPECT_TRUE(g.fIndicatorFrame);
    EXPECT_EQ(g.fImages, nullptr) << "icons switched off";
    EXPECT_EQ(g.fParentFont.height, -17);
    EXPECT_EQ(g.fParentFont.color, 0x0000C0u);
    // The row heights follow the fonts.
    EXPECT_EQ(g.rowHeight(g.findRow(w->project()->taskTreeRoot()->getId()) + 1), 17 + 6);
  }
  EXPECT_EQ(counting->refreshes, 0) << "Cancel re-tints nothing";

  options([](TOptionsForm& form) {
    EXPECT_TRUE(form.ShowFixRowChB->isChecked()) << "the page shows what the windows show";
    form.UseFixedColorChB->click();
    form.IcoChB->click();
    form.OkBtn->click();
  });
  EXPECT_TRUE(grid.fShowIndicator);
  EXPECT_FALSE(grid.fIndicatorFixedColor);
  EXPECT_NE(grid.fImages, nullptr);
  options([](TOptionsForm& form) {
    form.ShowFixRowChB->click();
    form.OkBtn->click();
  });
  EXPECT_FALSE(grid.fShowIndicator);
  EXPECT_EQ(grid.fIndicatorWidth, 0);
}

TEST_F(OptionsApplied, TheBroadcastReachesAReceiverOncePerOkWithASettingsPage) {
  CountingReceiver receiver;
  attach(displayOptionChanger().optionChangeEvent(), receiver);
  options([](TOptionsForm& form) { form.OkBtn->click(); });
  EXPECT_EQ(receiver.calls, 1);
  EXPECT_EQ(receiver.last, &display());
  options([](TOptionsForm& form) { form.CancelBtn->click(); });
  EXPECT_EQ(receiver.calls, 1) << "Cancel";
  QTimer::singleShot(0, [] { OptionsForm->OkBtn->click(); });
  OptionsForm->showNetworkOnly();
  EXPECT_EQ(receiver.calls, 1) << "the Network page alone";
  // The project windows' grids are attached too.
  EXPECT_GE(displayOptionChanger().optionChangeEvent().handlers().size(), 3u);
}

TEST_F(OptionsApplied, AWindowOpenedAfterAChangeShowsIt) {
  prompts.answerColor(kGreen);
  prompts.answerColor(kPurple);
  options([&](TOptionsForm& form) {
    levelColours(form, [](TLevelColorForm& levels) {
      levels.Button1->click();
      levels.Button3->click();
      levels.Button4->click();
    });
    form.ShowFixRowChB->click();
    button(form, "Button6")->click();
    form.OkBtn->click();
  });
  first->close();
  QApplication::processEvents();
  TProjectForm* again = open(apollo);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->controller().grid().fShowIndicator);
  EXPECT_EQ(cell(again, designOf(apollo)).fColor, LevelColours::gradation(kGreen, 2)[1]);
  EXPECT_GT(chartPixels(again, kPurple), 0);
}

TEST_F(OptionsApplied, LogInTintsTheLevelImagesFromTheProfile) {
  main.reset();
  inBlock([&] {
    display().levelColours().clear();
    for (std::uint32_t c : {0x0000FFu, 0x00FF00u}) display().levelColours().pushBack(c);
  });
  app->dataStorage()->commit();
  app->logout();
  icons.applyLevelColours(std::vector<std::uint32_t>{});
  ASSERT_EQ(icons.levelColour(0), 0xFFFFFFu);
  logIn();
  applyProfileLevelColours();
  EXPECT_EQ(icons.levelColour(0), 0x0000FFu);
  EXPECT_EQ(icons.levelColour(1), 0x00FF00u);
  EXPECT_EQ(icons.levelColour(6), 0x00FF00u) << "missing levels repeat the last";
  EXPECT_EQ(icons.Imd.count(), icons.Ims.count());
}

}  // namespace
}  // namespace OptionsAppliedTest
