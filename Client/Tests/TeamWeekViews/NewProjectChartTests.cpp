// A new project whose information step sets three months starting months
// ahead opens its chart on the project's start, not on today's week,
// although the chart painted once while the step was still open.
#include "../OptionsApplied/OptionsAppliedFixture.h"

#include "ProjectInfoForm.h"
#include "TimeScale.h"

namespace team_week_new_chart {

using namespace OptionsAppliedTest;

TEST_F(OptionsApplied, ANewFutureProjectsChartOpensOnItsStart) {
  ProjectInfoForm = new TProjectInfoForm(main.get());
  const QDate start = QDate::currentDate().addDays(120);
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    // The new window behind the step has painted its chart once.
    if (auto* behind = dynamic_cast<TProjectForm*>(main->activeMdiChild()))
      if (CalendarGraph* chart = behind->controller().chart()) chart->widget()->grab();
    ProjectInfoForm->StartDateDTP->setDate(start);
    ProjectInfoForm->FinishDateDTP->setDate(start.addDays(90));
    ProjectInfoForm->OKBtn->click();
  });
  main->action("ProjectNewAction")->execute();
  ASSERT_TRUE(ran) << "the information step did not show";
  auto* made = dynamic_cast<TProjectForm*>(main->activeMdiChild());
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made, first);
  CalendarGraph* chart = made->controller().chart();
  ASSERT_NE(chart, nullptr);
  chart->widget()->grab();
  made->grab().save(QString::fromStdString(std::string(TOLM_TEST_OUTPUT_DIR) + "/team_week_new_future.png"));
  const TimeScale& scale = chart->timeScale();
  const GDateTime projectStart = made->project()->options()->startDate();
  EXPECT_EQ(projectStart.dayNumber(), GDateTime::now().dayNumber() + 120);
  // The project's first day lies within the shown span.
  EXPECT_LE(scale.fOrigin, projectStart);
  EXPECT_GE(scale.xToDate(scale.originX() + scale.fWidth), projectStart);
}

}  // namespace team_week_new_chart
