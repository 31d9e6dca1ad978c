// Lists shown as icons or as a plain list take clicks on their items: the
// real client switches the users window to the List style, a click on a
// user selects it and Edit opens that user in the user dialog; then Open
// Project's Local page, switched to Small Images, opens the project that
// was clicked. Pictures are kept for a person.
#include <filesystem>

#include "../SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbAccounts.h"

namespace ClientTest {
namespace {

void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST(ClientListStyles, ItemsAreClickedInTheListAndSmallImagesStyles) {
  ClientHome home;
  // The first start logs in as Admin by itself; a second user to pick.
  const UiScriptTest::Finished first = home.run(
      "wait-for MainForm 60\n"
      "action UserAccountsAction\n"
      "wait-for UserAccountsForm 30\n"
      "click UserAccountsForm.AddUser\n"
      "expect NewUserAddForm\n"
      "set NewUserAddForm.NameEdit carol\n"
      "select NewUserAddForm.PageControl1 DetailsTabSheet\n"
      "set NewUserAddForm.RealNameEdit Carol Jones\n"
      "click NewUserAddForm.OkBtn\n"
      "expect UserAccountsForm\n"
      "close MainForm\n");
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err << home.log();
  std::uint32_t projectId = 0;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    addLocalProject(root, "Bridge Survey");
    projectId = addLocalProject(root, "Harbour Extension")->getId();
  }));

  const UiScriptTest::Finished run = home.run(
      "expect LoginForm\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "wait-for UserAccountsForm 30\n"
      // The users window's View menu: List.
      "click UserAccountsForm.List1\n"
      "click UserAccountsForm.UserLV carol\n"
      "shot users_list_style.png\n"
      "action EditUser\n"
      "expect NewUserAddForm\n"
      "select NewUserAddForm.PageControl1 DetailsTabSheet\n"
      "set NewUserAddForm.RealNameEdit Carol Clicked\n"
      "click NewUserAddForm.OkBtn\n"
      "expect UserAccountsForm\n"
      "action ProjectOpenAction\n"
      "expect SelectProjectFrom\n"
      "select SelectProjectFrom.PageControl TabSheet1\n"
      "click SelectProjectFrom.SmallImages1\n"
      "click SelectProjectFrom.ListView Harbour Extension\n"
      "shot open_project_small_images.png\n"
      "click SelectProjectFrom.OpenBtn\n"
      "wait-for ProjectForm 30\n"
      "close MainForm\n");
  for (const char* shot : {"users_list_style.png", "open_project_small_images.png"}) keep(home, shot);
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  for (const char* shot : {"users_list_style.png", "open_project_small_images.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot << run.err;
    EXPECT_GE(size->first, 400) << shot;
  }

  // Edit opened the user that was clicked; Open opened the project clicked.
  std::string fullName;
  std::uint32_t recent = 0;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* accounts = dynamic_cast<Accounts*>(root.common()->accounts());
    ASSERT_NE(accounts, nullptr);
    if (Account* carol = accounts->findAccountByLogin("carol")) fullName = carol->fullName().c_str();
    const auto& list = root.profileDesktop()->recentProjects();
    if (list.size() > 0) recent = list[0];
  }));
  EXPECT_EQ(fullName, "Carol Clicked");
  EXPECT_EQ(recent, projectId);
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest
