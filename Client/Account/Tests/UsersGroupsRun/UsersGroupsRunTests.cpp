// The real client adds a user and a group through the users and groups
// window's dialogs. The new user then logs in with the password typed in
// the dialog, Admin's next log-in brings the window back from the saved
// desktop, and Admin's profile holds both. Pictures are kept for a person.
#include <filesystem>

#include "../../../Tests/SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "DbAccounts.h"
#include "DesktopLayouts.h"

namespace ClientTest {
namespace {

// Runs the real client three times on one home folder and then opens Admin's profile to see what
// was kept. The order matters: the first run creates the user and the group, the second logs in as
// that user, and the third needs the desktop that the first one saved. Each run is a script of
// window commands, judged by its exit code and by the end-of-script line in its error output.
// Copying pictures ignores errors, so a missing picture does not fail the test.
void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST(ClientUsersGroups, AddsAUserAndAGroupThatTheServerKeeps) {
  ClientHome home;
  // The first start logs in as Admin by itself.
  const UiScriptTest::Finished first = home.run(
      "wait-for MainForm 60\n"
      "action UserAccountsAction\n"
      "wait-for UserAccountsForm 30\n"
      "click UserAccountsForm.AddUser\n"
      "expect NewUserAddForm\n"
      "set NewUserAddForm.NameEdit carol\n"
      "set NewUserAddForm.PaswordEdit s3cret\n"
      "set NewUserAddForm.AgainEdit s3cret\n"
      "select NewUserAddForm.PageControl1 DetailsTabSheet\n"
      "set NewUserAddForm.RealNameEdit Carol Jones\n"
      "set NewUserAddForm.MailEdit carol@example.org\n"
      "shot client_users_groups_user_dialog.png\n"
      "click NewUserAddForm.OkBtn\n"
      "expect UserAccountsForm\n"
      "shot client_users_groups_window.png\n"
      "select UserAccountsForm.PageControl GroupsTab\n"
      "click UserAccountsForm.AddGroup\n"
      "expect NewGroupAddingForm\n"
      "set NewGroupAddingForm.GroupEdit Designers\n"
      "set NewGroupAddingForm.DeskrEdit Draws the plans\n"
      "shot client_users_groups_group_dialog.png\n"
      "click NewGroupAddingForm.OkBtn\n"
      "expect UserAccountsForm\n"
      "shot client_users_groups_window_groups.png\n"
      "close MainForm\n");
  // The pictures are copied before the exit code is checked. A failed ASSERT leaves the test at
  // once, and the pictures of a failed run would otherwise be lost with it.
  for (const char* shot : {"client_users_groups_user_dialog.png", "client_users_groups_window.png",
                           "client_users_groups_group_dialog.png", "client_users_groups_window_groups.png"})
    keep(home, shot);
  // The exit code is optional and empty when the run gave none, so this must hold before the next
  // line reads the value.
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err << home.log();
  // A zero exit code alone does not show how far the script came. This line in the output shows
  // that it was read to its end.
  EXPECT_TRUE(contains(first.err, "ui script: end of script")) << first.err;

  // The new account logs in with the password typed in the dialog.
  const UiScriptTest::Finished second = home.run(
      "expect LoginForm\n"
      "set LoginForm.UserCb carol\n"
      "set LoginForm.PaswordEdit s3cret\n"
      "click LoginForm.BitBtn2\n"
      "answer no profile on this computer Yes\n"
      "wait-for MainForm 60\n"
      "close MainForm\n");
  ASSERT_TRUE(second.exitCode) << second.err;
  // Closing the main window must also end the client normally for an account that has just had its
  // profile created.
  EXPECT_EQ(*second.exitCode, 0) << second.err << home.log();
  EXPECT_TRUE(contains(second.err, "ui script: end of script")) << second.err;

  // Admin's desktop brings the window back.
  const UiScriptTest::Finished third = home.run(
      "expect LoginForm\n"
      "set LoginForm.UserCb Admin\n"
      "set LoginForm.PaswordEdit\n"
      "click LoginForm.BitBtn2\n"
      "wait-for MainForm 60\n"
      "wait-for UserAccountsForm 30\n"
      "close MainForm\n");
  ASSERT_TRUE(third.exitCode) << third.err;
  EXPECT_EQ(*third.exitCode, 0) << third.err << home.log();
  // The script waits for UserAccountsForm without running its action, so reaching the end means
  // the saved desktop opened the window.
  EXPECT_TRUE(contains(third.err, "ui script: end of script")) << third.err;

  // The lambda copies plain values out to these variables, so the comparisons below do not touch
  // model objects after editProfile has returned. The starting values are ones that the later
  // checks reject.
  std::string fullName, description;
  bool inUsers = false, hashed = false;
  int savedWindows = 0;
  // A failed ASSERT inside the lambda leaves only the lambda. The variables then keep their
  // starting values, and the checks after it fail as well.
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    auto* accounts = dynamic_cast<Accounts*>(root.common()->accounts());
    ASSERT_NE(accounts, nullptr);
    Account* carol = accounts->findAccountByLogin("carol");
    AccountGroup* designers = accounts->findGroup("Designers");
    ASSERT_NE(carol, nullptr);
    ASSERT_NE(designers, nullptr);
    fullName = carol->fullName().c_str();
    // The script never touches the group choice, so this membership comes from the dialog's
    // defaults.
    inUsers = carol->isInGroup(accounts->findGroup("Users"));
    // Both halves are needed: the typed password must be accepted, and the stored text must differ
    // from it.
    hashed = carol->checkPassword("s3cret") && std::string(carol->password().c_str()) != "s3cret";
    description = designers->description().c_str();
    auto& forms = root.profileDesktop()->savedForms();
    // The saved forms can be of several types, and the cast picks out the entries of this window
    // alone.
    for (std::uint32_t i = 0; i < forms.size(); ++i)
      if (dynamic_cast<AccountsFormDisplayOptions*>(forms.at(i))) ++savedWindows;
  }));
  EXPECT_EQ(fullName, "Carol Jones");
  EXPECT_TRUE(inUsers);
  EXPECT_TRUE(hashed);
  EXPECT_EQ(description, "Draws the plans");
  // The window was open when the first and the third run ended. One entry shows that saving again
  // replaces the old one instead of adding a second.
  EXPECT_EQ(savedWindows, 1);
  // No server process that the runs started may outlive the test.
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest
