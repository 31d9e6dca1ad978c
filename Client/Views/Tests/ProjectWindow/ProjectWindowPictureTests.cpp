// A picture of the project window as a user sees it, written beside the
// build for a person to look at: the tree beside the chart with its bars.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ProjectWindowFixture.h"
#include "Ui/DateFormat.h"

namespace ProjectWindowTest {
namespace {

using Vexil::DateTime::GDateTime;

class ProjectWindowPicture : public ProjectWindowFixture {};

TEST_F(ProjectWindowPicture, TreeBesideChart) {
  Ui::ScopedLocaleFacts english{Ui::LocaleFacts::english()};
  inBlock([&] {
    a->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0));
    a1->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 6, 17, 0, 0, 0));
    a2->setPlannedDates(GDateTime(2024, 3, 7, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    a3->setPlannedDates(GDateTime(2024, 3, 11, 8, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0));
    b->setPlannedDates(GDateTime(2024, 3, 18, 8, 0, 0, 0), GDateTime(2024, 3, 29, 17, 0, 0, 0));
    b1->setPlannedDates(GDateTime(2024, 3, 18, 8, 0, 0, 0), GDateTime(2024, 3, 29, 17, 0, 0, 0));
  });
  TProjectForm& w = open();
  w.controller().grid().expandAll();
  w.controller().endUpdate();
  if (CalendarGraph* chart = w.controller().chart()) {
    chart->setZoom(3, false);
    chart->scrollToPosition(0);
    chart->refresh();
  }
  QApplication::processEvents();
  const QImage picture = w.grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), w.width());
#ifdef TOLM_TEST_OUTPUT_DIR
  EXPECT_TRUE(picture.save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/project_window.png"));
#endif
}

}  // namespace
}  // namespace ProjectWindowTest
