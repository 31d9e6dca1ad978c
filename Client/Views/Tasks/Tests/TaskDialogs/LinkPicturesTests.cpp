// The predecessor links' pictures: the type's arrow, plain or summary bars
// on either side, and the two status colours, probed pixel by pixel; then
// the pictures as the predecessors dialog lists them.
#include <QImage>
#include <QStandardItem>
#include <QStandardItemModel>

#include "../../../../OtherForms/Tests/SmallDialogs/SmallDialogsFixture.h"
#include "ClientDatabaseRoot.h"
#include "ComboTreeForm.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLink.h"
#include "DisplayOptions.h"
#include "TaskPredecessorRules.h"
#include "TaskPredecessorsForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"

namespace TaskDialogsTest {
// Local to this file: the tests of a folder are compiled as one unit.
namespace link_pictures_tests {

using Vexil::DateTime::GDateTime;
using namespace TaskDialogs;

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kClear = 0x00000000;

QRgb rgbOf(Ui::Color c) { return qRgb(Ui::redOf(c), Ui::greenOf(c), Ui::blueOf(c)); }

// One pixel that only the arrow of each type covers.
const QPoint kArrowProbe[4] = {{5, 11}, {10, 15}, {12, 5}, {16, 3}};

TEST(LinkPictures, EachTypeWithPlainOrSummaryBarsOnEitherSideAndBothStatusColours) {
  const Ui::Color predecessor = 0x00FF00, successor = 0x0000FF;
  for (int type = 0; type < 4; ++type)
    for (bool predecessorSummary : {false, true})
      for (bool taskSummary : {false, true}) {
        const QImage p = linkPicture(type, predecessorSummary, taskSummary, predecessor, successor);
        SCOPED_TRACE(testing::Message() << "type " << type << " summaries " << predecessorSummary << taskSummary);
        ASSERT_EQ(p.size(), QSize(23, 16));
        EXPECT_EQ(p.pixel(7, 3), rgbOf(predecessor));
        EXPECT_EQ(p.pixel(15, 11), rgbOf(successor));
        // The whole inside is filled, not the probed pixel alone.
        EXPECT_EQ(p.pixel(3, 2), rgbOf(predecessor));
        EXPECT_EQ(p.pixel(13, 10), rgbOf(successor));
        // A plain bar closes at row 5 (13); a summary bar points down at its ends.
        EXPECT_EQ(p.pixel(5, 5), predecessorSummary ? kClear : kBlack);
        EXPECT_EQ(p.pixel(1, 6), predecessorSummary ? kBlack : kClear);
        EXPECT_EQ(p.pixel(16, 13), taskSummary ? kClear : kBlack);
        EXPECT_EQ(p.pixel(11, 14), taskSummary ? kBlack : kClear);
        for (int other = 0; other < 4; ++other)
          EXPECT_EQ(p.pixel(kArrowProbe[other]), other == type ? kBlack : kClear) << "arrow probe of " << other;
        // Nothing of the blue surface is left over.
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 23; ++x) ASSERT_NE(p.pixel(x, y), 0xFF0000FFu) << x << "," << y;
      }
}

TEST(LinkPictures, BasePicturesKeepTheBlueSurfaceAndEqualColoursStayApart) {
  for (int i = 0; i < 8; ++i) {
    const QImage base = linkBasePicture(i);
    EXPECT_EQ(base.pixel(7, 3), 0xFF0000FFu) << i;
    EXPECT_EQ(base.pixel(15, 11), 0xFF0000FFu) << i;
    EXPECT_EQ(base.pixel(0, 0), kClear) << "transparent background " << i;
  }
  // A predecessor coloured pure blue leaves the successor's surface to its own colour.
  const QImage p = linkPicture(2, false, false, kLinkFillSurface, 0x008000);
  EXPECT_EQ(p.pixel(7, 3), 0xFF0000FFu);
  EXPECT_EQ(p.pixel(15, 11), rgbOf(0x008000));
  // An unknown type draws as End To Start.
  EXPECT_EQ(linkPicture(9, false, false, 0, 0).pixel(kArrowProbe[2]), kBlack);
}

class LinkPictureRows : public SmallDialogsTest::SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    ComboTreeForm = new TComboTreeForm;
    TaskPredecessorsForm = new TTaskPredecessorsForm;
    inBlock([&] {
      plan = project("Apollo");
      design = addTask(plan->taskTreeRoot(), "Design");
      sketch = addTask(design, "Sketch");
      build = addTask(plan->taskTreeRoot(), "Build");
      for (TaskTreeNode* t : {design, sketch, build}) {
        t->setPlannedDates(GDateTime::fromParts(day0, 0), GDateTime::fromParts(day0 + 1, 86399999));
        t->recomputeSpan();
      }
      TaskLinks::addPredecessor(build, design, 0, "0d");
      TaskLinks::addPredecessor(build, sketch, 3, "0d");
      // Design runs late: active with its planned end long past.
      design->getExtra()->setUpgradedState(plan->taskStateModel()->findStateInGroup(2),
                                           GDateTime::fromParts(day0, 0), GDateTime());
      auto& colours = root->displayOptions()->ganttStateColours();
      for (std::uint32_t i = 0; i < colours.size(); ++i) colours[i] = 0x010101 * (i + 1);
    });
  }
  void TearDown() override {
    delete TaskPredecessorsForm.data();
    delete ComboTreeForm.data();
    SmallDialogsFixture::TearDown();
  }
  static constexpr int day0 = 739403;  // 2 June 2025
  Project* plan = nullptr;
  TaskTreeNode* design = nullptr;
  TaskTreeNode* sketch = nullptr;
  TaskTreeNode* build = nullptr;
};

TEST_F(LinkPictureRows, TheDialogListsEachLinkWithItsPictureInTheProfilesColours) {
  std::vector<QImage> icons;
  int composed = -1;
  whenShown(TaskPredecessorsForm, [&] {
    Ui::TListView* list = TaskPredecessorsForm->ListView;
    for (int row = 0; row < list->itemCount(); ++row)
      icons.push_back(TaskPredecessorsForm->ImageList1.image(list->itemImageIndex(row)));
    composed = TaskPredecessorsForm->ImageList1.count();
    picture(TaskPredecessorsForm, "predecessor_link_pictures.png");
    TaskPredecessorsForm->CloseBtn->click();
  });
  TaskPredecessorsForm->show(build, true);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(composed, 2);
  EXPECT_EQ(TaskPredecessorsForm->ImageList1.count(), 0) << "emptied when the form closed";
  // Design: a summary task, active and late (class 4); Build and Sketch in planning (class 0).
  EXPECT_EQ(icons[0].pixel(7, 3), rgbOf(0x050505));
  EXPECT_EQ(icons[0].pixel(15, 11), rgbOf(0x010101));
  EXPECT_EQ(icons[0].pixel(1, 6), kBlack) << "the predecessor's summary half";
  EXPECT_EQ(icons[0].pixel(kArrowProbe[0]), kBlack);
  EXPECT_EQ(icons[1].pixel(1, 6), kClear) << "Sketch has no subtasks";
  EXPECT_EQ(icons[1].pixel(kArrowProbe[3]), kBlack);
  EXPECT_EQ(icons[1].pixel(7, 3), rgbOf(0x010101));
}

}  // namespace link_pictures_tests
}  // namespace TaskDialogsTest
