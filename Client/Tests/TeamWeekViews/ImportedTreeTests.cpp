// An imported project opens with its tree laid out as any opened project:
// the top row expanded over its tasks, whatever other views the import
// brackets in an update.
#include "../OptionsApplied/OptionsAppliedFixture.h"

namespace team_week_import {

using namespace OptionsAppliedTest;

TEST_F(OptionsApplied, AnImportedProjectOpensWithItsTasksShown) {
  const std::string file = dir.root() + "/apollo.tpj";
  first->activate();
  prompts.answerFile(file);
  main->action("ProjectExportAction")->execute();
  prompts.answerFile(file);
  main->action("ProjectImportAction")->execute();
  QApplication::processEvents();
  auto* imported = dynamic_cast<TProjectForm*>(main->activeMdiChild());
  ASSERT_NE(imported, nullptr);
  ASSERT_NE(imported, first);
  TreeGrid& grid = imported->controller().grid();
  imported->grab().save(QString::fromStdString(std::string(TOLM_TEST_OUTPUT_DIR) + "/team_week_imported.png"));
  // The top row, its task, and the task's leaf left collapsed under it.
  ASSERT_GE(grid.dataRowCount(), 2);
  EXPECT_TRUE(grid.isExpanded(1));
  EXPECT_EQ(grid.dataRowCount(), 2);
}

}  // namespace team_week_import
