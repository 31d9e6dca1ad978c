// The report fixture in the real client: seeded through the private server
// after the first start, it is what the client shows and keeps. Admin logs
// in, refreshes from the server, opens the organisation structure on Sales
// and its users (a picture is kept for a person), and closes; the profile
// still holds the fixture's projects, to-dos and timesheet values.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ReportFixtureSeed.h"
#include "TimesheetAccessManager.h"

namespace ClientTest {
namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

TEST(ClientReportFixture, TheSeededFixtureIsWhatTheClientShowsAndKeeps) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "SynchroLogic=1\n");
  // The first start makes Admin's profile and the private server's database.
  ASSERT_EQ(home.run("wait-for MainForm 60\nclose MainForm\n").exitCode, 0);
  ASSERT_EQ(ReportTest::seedReportFixture(home.root()), "");

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "action RefreshAction\n"
      "action OrgStructAction\n"
      "wait-for OrgStructForm 30\n"
      // The page first: a page change selects its remembered folder.
      "select OrgStructForm.PageControl1 TabSheet2\n"
      "select OrgStructForm.TreeView Sales\n"
      "shot report_fixture.png\n"
      "close MainForm\n");
  std::error_code ignored;
  std::filesystem::copy_file(home.path("report_fixture.png"), std::string(TOLM_TEST_OUTPUT_DIR) + "/report_fixture.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  const auto size = UiScriptTest::pngSize(home.path("report_fixture.png"));
  ASSERT_TRUE(size) << run.err;
  EXPECT_GT(size->first, 600);

  std::vector<std::string> salesProjects, amyTasks;
  std::string amyHours;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* org = dynamic_cast<OrgStructNode*>(root.common()->orgStructRoot());
    ASSERT_NE(org, nullptr);
    OrgStructNode* sales = nullptr;
    for (int i = 0; i < org->getSubNodeCount(); ++i)
      if (std::string(org->getSubNode(i)->getName().c_str()) == "Sales") sales = org->getSubNode(i);
    ASSERT_NE(sales, nullptr);
    ProjectFolder* folder = sales->getProjectFolder();
    for (std::uint32_t i = 0; i < folder->size(); ++i)
      if (auto* p = dynamic_cast<Project*>(folder->at(i))) salesProjects.push_back(p->name().c_str());
    Account* amy = dynamic_cast<Accounts*>(root.common()->accounts())->findAccountByLogin("amy");
    ASSERT_NE(amy, nullptr);
    AccountTodoList* todos = amy->todoList();
    TodoElem* design = nullptr;
    for (std::uint32_t i = 0; i < todos->count(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(todos->at(i))) {
        amyTasks.push_back(todo->getTask()->name().c_str());
        if (amyTasks.back() == "Design") design = todo;
      }
    ASSERT_NE(design, nullptr);
    AppLogic::TimesheetAccessManager* hours = AppLogic::TimesheetAccessManager::get(amy);
    amyHours = std::to_string(hours->sumValues(design, ReportFixture::day(0), ReportFixture::day(7), 1, 0)
                                  .toGTimeDuration()
                                  .toMilliseconds() /
                              3600000);
    AppLogic::TimesheetAccessManager::release(hours);
    AppLogic::TimesheetAccessManager::closeAll();
  }));
  EXPECT_EQ(salesProjects, (std::vector<std::string>{"Alpha", "Beta"}));
  std::sort(amyTasks.begin(), amyTasks.end());
  EXPECT_EQ(amyTasks, (std::vector<std::string>{"Design", "Sketch"}));
  EXPECT_EQ(amyHours, "14");
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));

  // The server stopped with the client: its database holds the root's own
  // project, as the profile does.
  const UiScriptTest::Finished dump =
      UiScriptTest::runProgram({TOLM_SERVER_DB_DUMP_PATH, home.path("Server")}, UiScriptTest::environmentWith({}, {}),
                               home.root(), home.root(), kClientWaitMs);
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, "folder\tOrganization Structure\t1\nproject\tOrg Plan\t1\t1\tKick-off\n");
}

}  // namespace
}  // namespace ClientTest
