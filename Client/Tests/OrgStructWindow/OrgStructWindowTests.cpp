// The organisation-structure window in the real client: the main window's
// Organization Structure action opens it, closing the client saves it with
// the desktop, and the next log-in brings it back on the saved page. A
// picture of it is kept for a person.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DesktopLayouts.h"

namespace ClientTest {
namespace {

TEST(ClientOrgStructWindow, TheActionOpensTheWindowAndTheDesktopBringsItBack) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "OrgStructWindowOpen=1\n");
  // The first start logs in by itself.
  const UiScriptTest::Finished first = home.run(
      "wait-for MainForm 60\n"
      "action OrgStructAction\n"
      "wait-for OrgStructForm 30\n"
      "select OrgStructForm.PageControl1 TabSheet4\n"
      "shot client_orgstruct_window.png\n"
      "close MainForm\n");
  std::error_code ignored;
  std::filesystem::copy_file(home.path("client_orgstruct_window.png"),
                             (std::string(TOLM_TEST_OUTPUT_DIR) + "/client_orgstruct_window.png"),
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err << home.log();
  EXPECT_TRUE(contains(home.log(), "OrgStructActionExecute()")) << home.log();
  const auto size = UiScriptTest::pngSize(home.path("client_orgstruct_window.png"));
  ASSERT_TRUE(size) << first.err;
  EXPECT_GE(size->first, 400);

  // The saved desktop holds the window on the Task Templates page.
  int saved = 0;
  int page = -1;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto& forms = root.profileDesktop()->savedForms();
    for (std::uint32_t i = 0; i < forms.size(); ++i)
      if (auto* entry = dynamic_cast<OrgStructFormDisplayOptions*>(forms.at(i))) {
        ++saved;
        page = entry->activePage();
      }
  }));
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(page, 3);

  const UiScriptTest::Finished second = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "wait-for OrgStructForm 30\n"
      "close MainForm\n");
  ASSERT_TRUE(second.exitCode) << second.err;
  EXPECT_EQ(*second.exitCode, 0) << second.err << home.log();
  EXPECT_TRUE(contains(second.err, "ui script: end of script")) << second.err;
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest
