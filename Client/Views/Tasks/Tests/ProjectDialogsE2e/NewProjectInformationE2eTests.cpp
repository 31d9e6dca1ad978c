// The real client makes a new project and its information dialog answers
// with a name, the BAU flag and a working day of 7 h 30 min; the profile
// keeps them, and Properties shows them again.
#include <filesystem>

#include "ClientRun.h"
#include "ProfileSeed.h"
#include "ProjectModel.h"

namespace ClientTest {
namespace {

// Runs the client with a UI script in a home of its own, then opens the profile it left and checks
// the stored project. The script makes the project, answers its information dialog, and afterwards
// opens Properties and the working time dialog only to cancel them, so the stored values come from
// the first OK. The exit code and the log are checked before the profile, since a failed run would
// make its content meaningless.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ProjectDialogsE2e, NewProjectTakesWhatItsInformationDialogAnswers) {
  ClientHome home;
  const UiScriptTest::Finished run = home.run(
      "wait-for MainForm 60\n"
      "action ProjectNewAction\n"
      "expect ProjectInfoForm\n"
      "set ProjectInfoForm.NameEdit Voyager\n"
      "select ProjectInfoForm.PageControl1 AdvancedSheet\n"
      "click ProjectInfoForm.BAUProjectChB\n"
      "select ProjectInfoForm.PageControl1 OptionsSheet\n"
      "set ProjectInfoForm.WDayDurEdit 7\n"
      "set ProjectInfoForm.WDaymDurEdit 30\n"
      "shot project_info_new.png\n"
      "click ProjectInfoForm.OKBtn\n"
      "wait-for ProjectForm 30\n"
      "action ProjectInfo\n"
      "expect ProjectInfoForm\n"
      "select ProjectInfoForm.PageControl1 OptionsSheet\n"
      "shot project_info_properties.png\n"
      "click ProjectInfoForm.CancelBtn\n"
      "action ChangeWorkingTimeAction\n"
      "expect ChangeWorkingTimeForm\n"
      "shot working_time.png\n"
      "click ChangeWorkingTimeForm.CancelBtn\n"
      "close MainForm\n");
  // A missing picture must not throw or end the test here; the checks below report the failed run
  // with its log.
  std::error_code ignored;
  for (const char* shot : {"project_info_new.png", "project_info_properties.png", "working_time.png"})
    std::filesystem::copy_file(home.path(shot), (std::string(TOLM_TEST_OUTPUT_DIR) + "/e2e_") + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err;
  // Exit code 0 alone does not show that the script got through its last step.
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;

  // The checks sit inside a match, so without this flag a profile with no "Voyager" would pass.
  bool found = false;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    LocalProjectList* list = root.localProjectList();
    for (std::uint32_t i = 0; list && i < list->count(); ++i) {
      Project* p = list->at(i);
      if (!p || std::string(p->name().c_str()) != "Voyager") continue;
      found = true;
      EXPECT_TRUE(p->isBau());
      // 7 h 30 min are 450 minutes, or 27000000 ms.
      EXPECT_EQ(p->options()->workingDayDuration().toMilliseconds(), (7 * 60 + 30) * 60000);
      // The week keeps its 40 hours; it is not worked out again from the shorter day, which would
      // give 37.5 for five days.
      EXPECT_EQ(p->options()->workingWeekDuration().toMilliseconds(), 40LL * 3600000);
      // A failed ASSERT leaves only this lambda, but it protects the next line from a null model.
      ASSERT_NE(p->taskStateModel(), nullptr);
      EXPECT_TRUE(p->taskStateModel()->inUse());
    }
  }));
  EXPECT_TRUE(found) << home.log();
}

}  // namespace
}  // namespace ClientTest
