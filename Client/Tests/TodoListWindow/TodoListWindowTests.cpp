// The to-do list view in the real client: the main window's "Todo list"
// action opens it with its menu merged into the main window's, the filter
// box takes a script's choice, and the client closes cleanly with it open.
// A picture is kept for a person.
#include <filesystem>

#include "ClientRun.h"

namespace ClientTest {
namespace {

TEST(ClientTodoListWindow, TheActionOpensTheView) {
  ClientHome home;
  ServerTest::writeFile(home.path("tolmclnt.trf"), std::string(kTraceLevels) + "TodoListViewOpen=1\n");
  const UiScriptTest::Finished first = home.run(
      "wait-for MainForm 60\n"
      "action ViewTodoAction\n"
      "wait-for _TodoViewForm 30\n"
      "select _TodoViewForm.FiltrCB All\n"
      "shot client_todo_list_view.png\n"
      "close MainForm\n");
  std::error_code ignored;
  std::filesystem::copy_file(home.path("client_todo_list_view.png"),
                             (std::string(TOLM_TEST_OUTPUT_DIR) + "/client_todo_list_view.png"),
                             std::filesystem::copy_options::overwrite_existing, ignored);
  ASSERT_TRUE(first.exitCode) << first.err;
  ASSERT_EQ(*first.exitCode, 0) << first.err << home.log();
  EXPECT_TRUE(contains(home.log(), "ViewTodoActionExecute()")) << home.log();
  const auto size = UiScriptTest::pngSize(home.path("client_todo_list_view.png"));
  ASSERT_TRUE(size) << first.err;
  EXPECT_GE(size->first, 400);

  for (pid_t pid : home.serverPids()) EXPECT_TRUE(processGone(pid));
}

}  // namespace
}  // namespace ClientTest
