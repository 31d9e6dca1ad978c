// The project tree's row pictures: the window gives its grid the row
// picture list and the shared account icons, a task with sub-tasks shows
// its closed picture while collapsed and its open one once expanded, and
// "Show Icons." switched off leaves the pictures out.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "IconsEditor.h"
#include "ProjectRowImages.h"
#include "ProjectWindowFixture.h"
#include "Ui/ImageList.h"
#include "Ui/RecordingCanvas.h"

namespace ProjectWindowTest {
namespace {

using Kind = Ui::RecordedOp::Kind;

class ProjectRowPictures : public ProjectWindowFixture {
protected:
  void SetUp() override {
    ProjectWindowFixture::SetUp();
    IconsEdit = &icons;
  }
  void TearDown() override {
    ProjectWindowFixture::TearDown();
    IconsEdit = nullptr;
  }
  // The picture drawn in the name cell of the task's row; -1 for none.
  static int pictureOf(TreeGrid& grid, const TaskTreeNode* task) {
    Ui::RecordingCanvas canvas;
    grid.paintCell(canvas, 0, grid.findRow(task->getId()) + 1, 180, 18);
    for (const Ui::RecordedOp& op : canvas.ops())
      if (op.kind == Kind::StretchImage) return op.images == &Views::projectRowImages() ? op.imageIndex : -100;
    return -1;
  }

  TIconsEdit icons;
};

TEST_F(ProjectRowPictures, TheGridHasTheRowPicturesAndTheSharedAccountIcons) {
  TreeGrid& grid = open().controller().grid();
  EXPECT_EQ(grid.fImages, &Views::projectRowImages());
  EXPECT_EQ(grid.fAltImages, &icons.DImList);
  EXPECT_EQ(Views::projectRowImages().count(), 28) << "the row pictures, then the column menu's five";
  EXPECT_EQ(Views::projectRowImages().width(), 18);
#ifdef TOLM_TEST_OUTPUT_DIR
  // All of them, four times their size, for a person to look at.
  const Ui::ImageList& list = Views::projectRowImages();
  QImage sheet(list.count() * 20, 16, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < list.count(); ++i) list.draw(painter, i, i * 20 + 1, 0);
  painter.end();
  EXPECT_TRUE(sheet.scaled(sheet.size() * 4).save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/project_row_pictures.png"));
#endif
}

TEST_F(ProjectRowPictures, ACollapsedTaskWithSubTasksShowsItsClosedPicture) {
  TreeGrid& grid = open().controller().grid();
  grid.expandAll();
  const int row = grid.findRow(a->getId()) + 1;
  ASSERT_GT(row, 0);
  // A new task is checked out to its maker: the marked pictures.
  const int out = a->isCheckedOut() ? 2 : 0;
  EXPECT_EQ(pictureOf(grid, a), 3 + out) << "expanded: the open picture";
  EXPECT_EQ(pictureOf(grid, a1), a1->isCheckedOut() ? 11 : 10) << "a task without rows under it";
  grid.collapse(row);
  EXPECT_EQ(pictureOf(grid, a), 2 + out) << "collapsed: the closed picture";
  // The pictures differ, so a user sees which.
  EXPECT_NE(Views::projectRowImages().image(2), Views::projectRowImages().image(3));
  EXPECT_NE(Views::projectRowImages().image(2), Views::projectRowImages().image(10));

  grid.showImages(false);
  EXPECT_EQ(pictureOf(grid, a), -1) << "icons switched off";
}

}  // namespace
}  // namespace ProjectWindowTest
