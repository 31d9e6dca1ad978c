// A new project whose information step sets three months starting months
// ahead opens its chart on the project's start, not on today's week,
// although the chart painted once while the step was still open; the
// desktop brings the window back there.
#include "../OptionsApplied/OptionsAppliedFixture.h"

#include "DesktopLayouts.h"
#include "MainLogic.h"
#include "ProjectInfoForm.h"
#include "ProjectWindowOpen.h"
#include "TimeScale.h"

namespace team_week_new_chart {

using namespace OptionsAppliedTest;

// Whether the chart shows the day on its first paint.
bool inSight(CalendarGraph* chart, GDateTime day) {
  chart->widget()->grab();
  const TimeScale& scale = chart->timeScale();
  return scale.fOrigin <= day && day <= scale.xToDate(scale.originX() + scale.fWidth);
}

TEST_F(OptionsApplied, ANewFutureProjectsChartOpensOnItsStartAndIsRestoredThere) {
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
  Project* project = made->project();
  const GDateTime projectStart = project->options()->startDate();
  EXPECT_EQ(projectStart.dayNumber(), GDateTime::now().dayNumber() + 120);
  EXPECT_TRUE(inSight(chart, projectStart));

  // The desktop keeps the window and brings it back at the next start.
  ProjectFormDisplayOptions* saved = nullptr;
  inBlock([&] { saved = made->saveDesktopState(*app->clientRoot()->profileDesktop()); });
  ASSERT_NE(saved, nullptr);
  made->close();
  QApplication::processEvents();
  AppLogic::setDesktopRestoring(true);
  TProjectForm* restored = Views::openProjectWindow(project, saved);
  AppLogic::setDesktopRestoring(false);
  ASSERT_NE(restored, nullptr);
  restored->grab();
  ASSERT_NE(restored->controller().chart(), nullptr);
  EXPECT_TRUE(inSight(restored->controller().chart(), projectStart));
}

}  // namespace team_week_new_chart
