// The sample project painted by a real tree grid offscreen, written to
// task_tree_sample.png in the build tree for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../Support/SampleProject.h"
#include "ProjectTreeDataProvider.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/DateFormat.h"
#include "Ui/ImageList.h"

namespace AppLogicTest {
namespace {

using Vexil::DateTime::GDateTime;

// Plain stand-ins for the window's row pictures: folders for tasks (darker
// when checked out), pages for documents, boxes for the check-box details.
void fillRowImages(Ui::ImageList& list) {
  // A picture's place in the list is its number, so each turn must add one. Numbers 14 to 19 match
  // no branch and stay transparent, which keeps 20 to 22 in their places.
  for (int i = 0; i <= 22; ++i) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
    // The inner scope ends the painter before the image is handed to the list; an image should not
    // be copied while a painter is still active on it.
    QPainter p(&image);
    p.setPen(QColor(60, 60, 60));
    // The numbers of the checked-out rows, for tasks and documents alike; 20, a watched document,
    // gets its own colour below.
    const bool out = i == 1 || i == 4 || i == 5 || i == 8 || i == 9 || i == 11 || i == 13;
    if (i <= 11) {
      p.setBrush(out ? QColor(200, 140, 40) : QColor(240, 200, 90));
      p.drawRect(1, 4, 13, 9);
      p.drawRect(1, 2, 5, 2);
    } else if (i <= 13 || i == 20) {
      p.setBrush(i == 20 ? QColor(150, 200, 255) : out ? QColor(220, 220, 220) : Qt::white);
      p.drawRect(3, 1, 9, 13);
      p.drawLine(5, 5, 10, 5);
      p.drawLine(5, 8, 10, 8);
    } else if (i >= 21) {
      p.setBrush(Qt::white);
      p.drawRect(2, 2, 11, 11);
      if (i == 22) p.drawLine(4, 8, 7, 11), p.drawLine(7, 11, 12, 4);
    }
    }
    list.add(image);
  }
}

void fillPersonImages(Ui::ImageList& list) {
  // Blue becomes picture 0 and green picture 1, the variants the provider asks for on to-do and
  // assignment rows.
  for (QColor c : {QColor(70, 130, 180), QColor(60, 160, 90)}) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setPen(c.darker());
      p.setBrush(c);
      p.drawEllipse(5, 1, 6, 6);
      p.drawRoundedRect(3, 8, 10, 7, 3, 3);
    }
    list.add(image);
  }
}

class TaskTreeSample : public SampleProjectTest {};

TEST_F(TaskTreeSample, PaintedByTheRealGrid) {
  // Qt needs its application object before text can be drawn, even offscreen.
  Ui::ensureApplication();
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  inBlock([&] {
    p->options()->setStartDate(GDateTime(2024, 3, 1));
    p->options()->setFinishDate(GDateTime(2024, 6, 28));
    const GDateTime day(2024, 3, 4, 8, 0, 0, 0);
    int n = 0;
    for (TaskTreeNode* t : std::vector<TaskTreeNode*>{a, a1, a2, a3, b, b1}) {
      // Each task starts a week after the one before and ends on the fifth day at 17:00, given in
      // milliseconds. A runs from 4 to 8 March, A1 from 11 to 15 March, and B1, with n = 5, from 8
      // to 12 April, inside the project's dates.
      t->setPlannedDates(GDateTime::fromParts(day.dayNumber() + 7 * n, day.msOfDay()),
                         GDateTime::fromParts(day.dayNumber() + 7 * n + 4, 17 * 3600000));
      ++n;
    }
    a1->setRef("REQ-7");
  });
  Ui::ImageList rows{16, 16};
  Ui::ImageList people{16, 16};
  fillRowImages(rows);
  fillPersonImages(people);

  ProjectTreeDataProvider provider(p);
  TaskRowLooks looks;
  looks.levelColours = {0xF5E6D2, 0xFAF0E6, 0xFFFFFF};
  provider.setLooks(looks);
  provider.services().accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
  // The variant is used directly as the index into the two person pictures.
  provider.services().accountImage = [](Vexil::Sync::SyncObject*, int variant) { return variant; };
  provider.services().isWatched = [this](const TaskDocument* d) { return d == plan; };
  provider.setFilter(true, true);

  // The grid gets pointers to the provider and both image lists. Declared after them, it is
  // destroyed first and never outlives what it points to.
  TreeGrid grid(nullptr, &provider);
  grid.setImages(&rows);
  grid.setAltImages(&people);
  grid.fParentFont.style = Ui::fsBold;
  const std::vector<std::pair<int, std::pair<const char*, int>>> columns = {
      {0, {"Name", 180}}, {2, {"Ref", 60}}, {3, {"Duration", 70}}, {4, {"Start Date", 84}},
      {5, {"End Date", 84}}, {6, {"Status", 80}}, {15, {"Assignments", 100}}};
  grid.setColumnCount(int(columns.size()));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // The id is set by position, while caption and width are addressed by id, so it has to come
    // first.
    grid.fAllColumns[std::uint32_t(i)].fId = columns[i].first;
    grid.setColumnCaption(columns[i].first, columns[i].second.first);
    grid.setColumnWidth(columns[i].first, columns[i].second.second);
  }
  grid.applyColumns(true);
  grid.setRowHeight(0, 22);
  grid.expandAll();
  // The column widths add up to 658, so 680 shows them all; the height comes to 276.
  grid.setClientSize({680, 14 * 18 + 24});
  // Compared after expandAll: a row left collapsed would be missing from the picture, so the test
  // stops before painting.
  ASSERT_EQ(grid.dataRowCount(), provider.getCount());

  const Ui::Size s = grid.clientSize();
  Ui::Bitmap picture(s.width, s.height);
  grid.paintCells(*picture.canvas());
  const QString path = QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/task_tree_sample.png";
  // The path is printed on failure, since a missing or read-only output folder is enough to make
  // the save fail.
  EXPECT_TRUE(picture.image().save(path, "PNG")) << path.toStdString();
}

}  // namespace
}  // namespace AppLogicTest
