// The real client opens the detail designer from the main window's "Task
// Details..." action; the script adds two details through the item editor
// and closes. The details are in the profile afterwards, and pictures of
// both dialogs are kept for a person.
#include <filesystem>

#include "../../../Tests/SecondStart/ProfileSeed.h"
#include "ClientRun.h"
#include "CustomDetails.h"

namespace ClientTest {
namespace {

// Runs the client in its own home directory under a UI script, then judges the run by its exit
// code, the end-of-script message, the picture sizes and the stored details. The pictures are
// copied out before the first assertion, and a failed copy is ignored, so a failed run still
// leaves what it managed to take. The profile is opened after the run has returned, so the details
// read there are the ones the client stored.
void keep(const ClientHome& home, const std::string& name) {
  std::error_code ignored;
  std::filesystem::copy_file(home.path(name), (std::string(TOLM_TEST_OUTPUT_DIR) + "/") + name,
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

TEST(ClientDetailDesigner, TheTaskDetailsActionDesignsTheTaskLayout) {
  ClientHome home;
  const UiScriptTest::Finished run = home.run(
      "wait-for MainForm 60\n"
      "action TaskDetailsAction\n"
      "expect UserDetailDesignForm\n"
      "click UserDetailDesignForm.AddBtn\n"
      "expect UserDetailEditForm\n"
      "set UserDetailEditForm.NameEdit Room number\n"
      "click UserDetailEditForm.OKBtn\n"
      "expect UserDetailDesignForm\n"
      "click UserDetailDesignForm.AddBtn\n"
      "expect UserDetailEditForm\n"
      "set UserDetailEditForm.NameEdit Priority\n"
      "select UserDetailEditForm.TypeCB Pop-up List\n"
      "shot client_detail_editor.png\n"
      "click UserDetailEditForm.OKBtn\n"
      "expect UserDetailDesignForm\n"
      "shot client_detail_designer.png\n"
      "click UserDetailDesignForm.CloseBtn\n"
      "close MainForm\n");
  keep(home, "client_detail_editor.png");
  keep(home, "client_detail_designer.png");
  // The exit code may be absent, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(run.exitCode) << run.err;
  EXPECT_EQ(*run.exitCode, 0) << run.err << home.log();
  EXPECT_TRUE(contains(run.err, "ui script: end of script")) << run.err;
  for (const char* shot : {"client_detail_editor.png", "client_detail_designer.png"}) {
    const auto size = UiScriptTest::pngSize(home.path(shot));
    ASSERT_TRUE(size) << shot << run.err;
    EXPECT_GE(size->first, 400) << shot;
  }

  std::vector<std::string> names;
  std::vector<int> types;
  ASSERT_TRUE(editProfile(home.root(), "Admin", [&](ClientDatabaseRoot& root) {
    AccountExtraParamDescrList* list = root.common()->taskExtraParamDescrs();
    // An ASSERT inside the lambda leaves the lambda, not the test; the comparisons below would
    // then fail on empty vectors.
    ASSERT_NE(list, nullptr);
    for (std::uint32_t i = 0; i < list->size(); ++i) {
      names.push_back(list->at(i)->getName().c_str());
      types.push_back(list->at(i)->type());
    }
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"Room number", "Priority"})) << home.log();
  // The script never touches the type of "Room number", so it keeps type 0; "Priority" was
  // switched to Pop-up List, type 2.
  EXPECT_EQ(types, (std::vector<int>{0, 2}));
  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest
